// libFuzzer entry: any byte string as logger.bin contents, checked block by
// block (conversion_check.hpp), or, built with FUZZ_WHOLE_PIPELINE, as the
// settings and pattern of a whole threaded conversion (pipeline_check.hpp). A
// broken promise aborts with its description, so the fuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#ifdef FUZZ_WHOLE_PIPELINE
#include "pipeline_check.hpp"
constexpr auto check = logger2csv::checking::check_pipeline;
#else
#include "conversion_check.hpp"
constexpr auto check = logger2csv::checking::check_conversion;
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault = check({data, size});
  if (!fault.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
