/* A stand-in for a liblogger2csv.so.0 built before its symbols had a version
 * node: the same soname and functions, no versions. A program linked against
 * it refers to the functions unversioned, as programs built against such a
 * library do; run with the real library, it must bind to them all the same.
 * Never run itself: every function fails. */
#include "logger2csv.h"

unsigned logger2csv_version_number(void) { return 0; }
const char* logger2csv_version_string(void) { return ""; }
unsigned logger2csv_abi_version(void) { return 0; }
const char* logger2csv_error_text(int result) { return result == 0 ? "" : "stand-in"; }
size_t logger2csv_list(const void* data, size_t size, uint64_t first_block, logger2csv_recording* out,
                       size_t capacity) {
  (void)data, (void)size, (void)first_block, (void)out, (void)capacity;
  return LOGGER2CSV_INVALID_COUNT;
}
int logger2csv_list_file(const char* path, logger2csv_recording* out, size_t capacity, size_t* found) {
  (void)path, (void)out, (void)capacity, (void)found;
  return LOGGER2CSV_ERROR_OPEN;
}
int logger2csv_rows_file(const char* path, const logger2csv_recording* recordings, size_t n, double* elapsed,
                         int8_t* values, int64_t* times, int32_t* numbers, size_t* rows) {
  (void)path, (void)recordings, (void)n, (void)elapsed, (void)values, (void)times, (void)numbers, (void)rows;
  return LOGGER2CSV_ERROR_OPEN;
}
size_t logger2csv_format_elapsed(double value, char* out, size_t capacity) {
  (void)value, (void)out, (void)capacity;
  return 0;
}
