#include "row_writer.hpp"

#include <algorithm>

namespace logger2csv {

bool write_rows(row_writer& writer, std::span<const char> rows, bool last) noexcept {
  const std::size_t pending = writer.carried + rows.size();
  const std::size_t now = last ? pending : pending - pending % write_alignment;
  if (now == 0) {
    std::copy(rows.begin(), rows.end(), writer.carry.begin() + static_cast<std::ptrdiff_t>(writer.carried));
    writer.carried = pending;
    return true;
  }
  // now >= carried: either all is written, or at least one whole
  // write_alignment, more than is ever carried.
  const std::size_t from_rows = now - writer.carried;
  if (!write_all(writer.output, writer.carry.first(writer.carried), rows.first(from_rows))) return false;
  const std::span<const char> rest = rows.subspan(from_rows);
  std::copy(rest.begin(), rest.end(), writer.carry.begin());
  writer.carried = rest.size();
  return true;
}

}  // namespace logger2csv
