/* liblogger2csv from C: lists the recordings of the logger.bin given, then
 * prints each one's rows as logger.csv has them (elapsed seconds, sample).
 *
 *   cc example.c $(pkg-config --cflags --libs logger2csv) -o example
 *   ./example logger.bin
 *
 * Exit status 0, or 1 with a message on standard error. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <logger2csv.h>

static int fail(const char* path, int result) {
  fprintf(stderr, "%s: %s\n", path, logger2csv_error_text(result));
  return 1;
}

static int fail_with(const char* message) {
  fprintf(stderr, "%s\n", message);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    return fail_with("usage: example LOGGER_BIN");
  }
  const char* path = argv[1];

  /* Counted first, then listed into an array of that size. */
  size_t found = 0;
  int result = logger2csv_list_file(path, NULL, 0, &found);
  if (result != LOGGER2CSV_OK) return fail(path, result);
  logger2csv_recording* recordings = malloc((found ? found : 1) * sizeof *recordings);
  if (recordings == NULL) return fail_with("out of memory");
  size_t listed = 0;
  result = logger2csv_list_file(path, recordings, found, &listed);
  if (result != LOGGER2CSV_OK) return fail(path, result);
  if (listed > found) listed = found; /* the file grew in between: its first `found` */

  /* Every recording's rows, one after the other. */
  size_t total = 0;
  for (size_t k = 0; k < listed; ++k) total += recordings[k].samples;
  double* elapsed = malloc((total ? total : 1) * sizeof *elapsed);
  int8_t* values = malloc((total ? total : 1) * sizeof *values);
  if (elapsed == NULL || values == NULL) return fail_with("out of memory");
  size_t rows = 0;
  result = logger2csv_rows_file(path, recordings, listed, elapsed, values, NULL, NULL, &rows);
  if (result != LOGGER2CSV_OK) return fail(path, result);

  printf("%lu recordings\n", (unsigned long)listed);
  size_t row = 0;
  for (size_t k = 0; k < listed; ++k) {
    const logger2csv_recording* r = &recordings[k];
    printf("%s, block %" PRIu64 ": %s to %s, %u samples\n", r->header, r->block, r->start_text, r->stop_text,
           (unsigned)r->samples);
    for (unsigned s = 0; s < r->samples; ++s, ++row) {
      char text[LOGGER2CSV_ELAPSED_TEXT_SIZE];
      logger2csv_format_elapsed(elapsed[row], text, sizeof text);
      printf("%s,%d\n", text, values[row]);
    }
  }
  free(values);
  free(elapsed);
  free(recordings);
  if (fflush(stdout) != 0) return fail_with("cannot write standard output");
  return 0;
}
