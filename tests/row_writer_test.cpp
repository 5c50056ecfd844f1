// The row writer on its own, with write_all() replaced by a record of every
// write it asks for: the bytes, where each write ends in the file, and what
// happens when one fails.
#include "row_writer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace logger2csv {

namespace {

struct write_record {
  std::string file;                         // every byte written, in order
  std::vector<std::size_t> ends;            // where each write ended in the file
  std::size_t fail_from = std::size_t(-1);  // writes from this one on fail
};

write_record written;

}  // namespace

// The writer's only call into the platform layer.
bool write_all(file_handle /*file*/, std::span<const char> first, std::span<const char> second) noexcept {
  if (written.ends.size() >= written.fail_from) return false;
  written.file.append(first.begin(), first.end());
  written.file.append(second.begin(), second.end());
  written.ends.push_back(written.file.size());
  return true;
}

namespace {

constexpr std::size_t k64 = write_alignment;

// `size` bytes of rows that differ from those of any other piece.
std::string piece(std::size_t size, std::size_t number) {
  std::string rows(size, ' ');
  for (std::size_t i = 0; i < size; ++i) rows[i] = static_cast<char>('a' + (i * 7 + number * 13) % 26);
  return rows;
}

TEST(RowWriter, WritesEndOnAlignedOffsetsUntilTheLast) {
  struct write_case {
    const char* name;
    std::vector<std::size_t> pieces;  // then the end, with no rows
    std::vector<std::size_t> ends;    // of the writes expected
  };
  const write_case cases[] = {
      {"nothing at all", {}, {}},
      {"empty pieces", {0, 0}, {}},
      {"a few rows, all at the end", {10, 100, 1000}, {1110}},
      {"one piece of exactly one alignment", {k64}, {k64}},
      {"pieces that fill one alignment exactly", {k64 - 1, 1}, {k64}},
      {"one byte short of a boundary, then over it", {k64 - 1, 2, 5}, {k64, k64 + 6}},
      {"a piece across two boundaries", {100, 2 * k64 + 50}, {2 * k64, 2 * k64 + 150}},
      {"pieces as large as a chunk's rows", {350'000, 350'000, 1}, {5 * k64, 10 * k64, 700'001}},
      {"carried rows then a piece ending on a boundary", {30, k64 - 30, 0, 7}, {k64, k64 + 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    written = {};
    char carry[write_alignment];
    row_writer writer{.output = {}, .carry = carry};
    std::string expected;
    std::string rows;
    for (std::size_t n = 0; n < c.pieces.size(); ++n) {
      rows = piece(c.pieces[n], n);
      expected += rows;
      ASSERT_TRUE(write_rows(writer, rows, false));
      rows.assign(rows.size(), '#');  // the caller's buffer is reused for the next chunk
      EXPECT_LT(writer.carried, write_alignment);
    }
    ASSERT_TRUE(write_rows(writer, {}, true));
    EXPECT_EQ(writer.carried, 0u);
    EXPECT_EQ(written.ends, c.ends);
    EXPECT_TRUE(written.file == expected) << "the bytes written are not the rows given";
  }
}

// The last chunk's own rows go out with what was carried, in one write.
TEST(RowWriter, LastRowsGoOutWithTheCarriedOnes) {
  written = {};
  char carry[write_alignment];
  row_writer writer{.output = {}, .carry = carry};
  const std::string first = piece(k64 + 10, 0), last = piece(20, 1);
  ASSERT_TRUE(write_rows(writer, first, false));
  ASSERT_TRUE(write_rows(writer, last, true));
  EXPECT_EQ(written.ends, (std::vector<std::size_t>{k64, k64 + 30}));
  EXPECT_TRUE(written.file == first + last);
}

TEST(RowWriter, FailedWriteIsReportedAndLeavesTheWriterAsItWas) {
  struct failing_case {
    const char* name;
    std::size_t fail_from;
    std::vector<std::size_t> pieces;
    std::size_t failing_piece;  // the call that reports the failure; pieces.size() for the end
  };
  const failing_case cases[] = {
      {"the first write", 0, {100, k64}, 1},
      {"a later write", 1, {k64 + 5, k64}, 1},
      {"the write at the end", 0, {100}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    written = {.file = {}, .ends = {}, .fail_from = c.fail_from};
    char carry[write_alignment];
    row_writer writer{.output = {}, .carry = carry};
    for (std::size_t n = 0; n <= c.pieces.size(); ++n) {
      const bool last = n == c.pieces.size();
      const std::string rows = last ? std::string() : piece(c.pieces[n], n);
      const std::size_t carried_before = writer.carried;
      const std::string carry_before(carry, carried_before);
      const bool ok = write_rows(writer, rows, last);
      if (n < c.failing_piece) {
        EXPECT_TRUE(ok) << "call " << n;
        continue;
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(writer.carried, carried_before);
      EXPECT_EQ(std::string(carry, writer.carried), carry_before);
      break;
    }
    EXPECT_EQ(written.ends.size(), c.fail_from);
  }
}

}  // namespace

}  // namespace logger2csv
