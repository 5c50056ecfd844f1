/* liblogger2csv: reads a data logger's logger.bin for programs that want its
 * recordings and samples as numbers rather than as logger.csv.
 *
 * logger.bin is a plain sequence of 256-byte blocks; a block that starts with
 * the header text "Logge" and eight more non-zero characters followed by a
 * zero byte is a recording: a start and a stop stamp, a sample count and up to
 * 224 signed one-byte samples. Other blocks, and a trailing part shorter than
 * a block, are passed over, as the logger2csv program passes over them.
 *
 * The numbers are the program's own: an elapsed time here is the very double
 * that logger.csv prints with two decimals (logger2csv_format_elapsed() prints
 * it the same way), a sample the same signed value, and the recordings come
 * in the file's order. Clock times add what logger.csv leaves out: the date
 * (two-digit years 00-68 are 2000-2068, 69-99 are 1969-1999), and for a
 * recording whose stamps lie a whole number of days further apart than
 * logger.csv's duration (which counts times of day only), samples spread over
 * those days. They count nanoseconds since 1970-01-01 00:00:00 on the
 * logger's own clock, which has no time zone.
 *
 * Every function is safe to call from several threads at once: none keeps
 * state between calls, and none allocates memory; the caller owns every array.
 *
 * Versions: the library's file name carries its ABI number,
 * LOGGER2CSV_ABI_VERSION (liblogger2csv.so.0, liblogger2csv-0.dll; the ELF
 * symbols are versioned LOGGER2CSV_0), not the product's version: it stays
 * while every program built against an earlier library of the same ABI
 * number still runs, whatever the version of the logger2csv program. Within
 * one ABI number functions and error codes are only ever added, and struct
 * logger2csv_recording keeps its layout for good: were a recording to gain
 * fields, they would come in a struct of another name with functions of
 * their own, beside these, which stay. Compare logger2csv_abi_version() and
 * logger2csv_version_number() at run time with LOGGER2CSV_ABI_VERSION and
 * LOGGER2CSV_VERSION_NUMBER to know what the loaded library has.
 *
 * Paths are UTF-8 on every platform; on Windows they are converted to UTF-16
 * for the system (a path that is not valid UTF-8 is taken in the ANSI code
 * page, as before). A file another program holds open, even one a logger is
 * still writing, is read all the same: the library takes no lock and denies
 * no sharing (on Windows it shares reading, writing and deleting, as
 * Python's open() and the C library's fopen() do), and reads the whole
 * blocks the file has at that moment; a block the writer has not finished is
 * a part of a block, passed over. A recording listed and rewritten before its
 * rows are read gives LOGGER2CSV_ERROR_CHANGED, a file that has become
 * shorter LOGGER2CSV_ERROR_RANGE: never rows of two versions of a block.
 *
 * Other languages (C#, MATLAB, LabVIEW, Python's ctypes): the functions use
 * the platform's C calling convention (cdecl; on 64-bit Windows its only
 * one). size_t is pointer-sized (C# UIntPtr or nuint; ulong on 64-bit
 * systems), unsigned is 32 bits, uint64_t/int64_t/int32_t/int8_t/uint16_t/
 * uint8_t are exact widths, char* results are zero-ended ASCII owned by the
 * library (never freed by the caller), char* paths zero-ended UTF-8. The
 * struct logger2csv_recording has no padding anywhere: its fields lie at the
 * offsets written beside them, each on a multiple of its own size, so it is
 * the same 104 bytes whether the caller packs structs to 1 byte (LabVIEW on
 * 32-bit Windows, C#'s Pack = 1) or aligns them naturally; arrays of it have
 * a stride of 104 bytes.
 *
 * MIT License; see the LICENSE file that comes with the library. */
#ifndef LOGGER2CSV_H
#define LOGGER2CSV_H

/* A C header, also read by C++: the C headers. */
#include <stddef.h> /* NOLINT(modernize-deprecated-headers) */
#include <stdint.h> /* NOLINT(modernize-deprecated-headers) */

#if defined(_WIN32)
#if defined(LOGGER2CSV_BUILDING)
#define LOGGER2CSV_API __declspec(dllexport)
#else
#define LOGGER2CSV_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define LOGGER2CSV_API __attribute__((visibility("default")))
#else
#define LOGGER2CSV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define LOGGER2CSV_VERSION_MAJOR 0
#define LOGGER2CSV_VERSION_MINOR 3
#define LOGGER2CSV_VERSION_PATCH 0
/* major * 10000 + minor * 100 + patch */
#define LOGGER2CSV_VERSION_NUMBER \
  (LOGGER2CSV_VERSION_MAJOR * 10000 + LOGGER2CSV_VERSION_MINOR * 100 + LOGGER2CSV_VERSION_PATCH)

/* The number in the library's file name; see Versions above. */
#define LOGGER2CSV_ABI_VERSION 0

/* The version of the loaded library, as LOGGER2CSV_VERSION_NUMBER and as text
 * ("0.3.0"), and its ABI number, as LOGGER2CSV_ABI_VERSION. */
LOGGER2CSV_API unsigned logger2csv_version_number(void);
LOGGER2CSV_API const char* logger2csv_version_string(void);
LOGGER2CSV_API unsigned logger2csv_abi_version(void);

#define LOGGER2CSV_BLOCK_SIZE 256
/* The most samples a recording holds, and so the most rows it has in
 * logger.csv; its count byte may state up to 255. */
#define LOGGER2CSV_MAX_SAMPLES 224
/* A clock time that is not known: the stamp is no date and time. The same
 * value as numpy's and pandas' NaT. */
#define LOGGER2CSV_NO_TIME INT64_MIN

/* Results of the functions that can fail. A pointer that is needed and is
 * NULL always gives LOGGER2CSV_ERROR_ARGUMENT, or LOGGER2CSV_INVALID_COUNT
 * from the functions that return a count, never a count of 0. */
#define LOGGER2CSV_OK 0
#define LOGGER2CSV_ERROR_OPEN (-1)     /* the file cannot be opened (missing, no permission) */
#define LOGGER2CSV_ERROR_READ (-2)     /* reading the file failed part-way */
#define LOGGER2CSV_ERROR_RANGE (-3)    /* a recording's block does not lie in the data or the file */
#define LOGGER2CSV_ERROR_ARGUMENT (-4) /* an argument is invalid: a pointer that is needed is NULL, or too many */
#define LOGGER2CSV_ERROR_CHANGED (-5)  /* a recording's block is no longer the one listed (the file was rewritten) */
/* What the functions returning a count return for an invalid argument:
 * SIZE_MAX, more than any count they can return. */
#define LOGGER2CSV_INVALID_COUNT SIZE_MAX

/* A short English text for a result above ("no error", "cannot open the
 * file", ...); never NULL. */
LOGGER2CSV_API const char* logger2csv_error_text(int result);

/* One recording, as the library lists it: 104 bytes on every platform, at
 * the offsets given, with no padding (see the top). Its layout never changes
 * within the ABI. */
/* NOLINTNEXTLINE(modernize-use-using): a C header */
typedef struct logger2csv_recording {
  uint64_t block;      /* 0: its block's number in the file, from 0 (its offset / 256) */
  int64_t start_time;  /* 8: its start on the clock, ns since 1970; LOGGER2CSV_NO_TIME when no date */
  int64_t stop_time;   /* 16: its stop, likewise */
  double duration;     /* 24: logger.csv's duration: times of day only, the stop second counted in */
  double interval;     /* 32: logger.csv's seconds between samples: duration / count; 0 for count 0 */
  double clock_span;   /* 40: seconds the samples spread over on the clock: the stamps' span when
                          multi_day is 1, else duration */
  uint16_t count;      /* 48: the sample count the block states, 0 to 255 */
  uint16_t samples;    /* 50: its rows in logger.csv: count, but at most LOGGER2CSV_MAX_SAMPLES */
  uint8_t multi_day;   /* 52: 1 when its samples spread over its stamps' whole days (see the top) */
  char header[14];     /* 53: the 13 header characters as stored, and a zero byte */
  char start_text[18]; /* 67: the start as the console line prints it, "14/1/13 9:30:5", zero-ended */
  char stop_text[18];  /* 85: the stop, likewise */
  uint8_t reserved;    /* 103: 0; makes the size the same packed or aligned */
} logger2csv_recording;

#define LOGGER2CSV_RECORDING_SIZE 104
/* A compiler that packs or aligns the struct otherwise than every platform
 * the library is built for stops here rather than pass arrays of another
 * stride. */
#if defined(__cplusplus)
static_assert(sizeof(logger2csv_recording) == LOGGER2CSV_RECORDING_SIZE, "logger2csv_recording is 104 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(logger2csv_recording) == LOGGER2CSV_RECORDING_SIZE, "logger2csv_recording is 104 bytes");
#else
typedef char logger2csv_recording_is_104_bytes[sizeof(logger2csv_recording) == LOGGER2CSV_RECORDING_SIZE ? 1 : -1];
#endif

/* Lists the recordings among the whole blocks of `data` (`size` bytes; a
 * trailing part of a block is ignored). The first `capacity` of them go to
 * `out` (which may be NULL when `capacity` is 0), each block number counted
 * from `first_block`, so that a file can be listed piece by piece. Returns how
 * many recordings the data holds, however many were written: call once with
 * capacity 0 to size `out`, or give size / 256 entries. `data` may be NULL
 * only when `size` is 0; a NULL `data` of a larger size, or a NULL `out`
 * with a `capacity` above 0, gives LOGGER2CSV_INVALID_COUNT. */
LOGGER2CSV_API size_t logger2csv_list(const void* data, size_t size, uint64_t first_block, logger2csv_recording* out,
                                      size_t capacity);

/* The same for the file at `path` (UTF-8; see the top), read once from start
 * to end. `*found` (if not NULL) is set to how many recordings the file
 * holds. Returns LOGGER2CSV_OK, LOGGER2CSV_ERROR_OPEN, LOGGER2CSV_ERROR_READ
 * or LOGGER2CSV_ERROR_ARGUMENT (a NULL path, or a NULL `out` with a
 * `capacity` above 0); on an error, `*found` counts the recordings before
 * it. */
LOGGER2CSV_API int logger2csv_list_file(const char* path, logger2csv_recording* out, size_t capacity, size_t* found);

/* logger2csv_list_file() that also tells why the system refused: on
 * LOGGER2CSV_ERROR_OPEN or LOGGER2CSV_ERROR_READ, `*system_error` (if not
 * NULL) is set to the system's error, errno on Linux (ENOENT, EACCES, ...,
 * for strerror()) and GetLastError() on Windows (ERROR_FILE_NOT_FOUND, ...,
 * for FormatMessage()); on any other result to 0. */
LOGGER2CSV_API int logger2csv_list_file_ex(const char* path, logger2csv_recording* out, size_t capacity, size_t* found,
                                           uint32_t* system_error);

/* Fills arrays with the rows of the `n` recordings `recordings` (as listed,
 * from the same data), one after the other: recording k's rows start where
 * recording k-1's end, and recording k has recordings[k].samples of them, so
 * the arrays need the sum of those entries. Any array may be NULL to skip it:
 *   elapsed  seconds since the start, the doubles logger.csv prints
 *   values   the samples, -128 to 127
 *   times    clock times, ns since 1970 on the logger's clock;
 *            LOGGER2CSV_NO_TIME for every row of a recording that is not dated
 *   numbers  k, the row's recording's place in `recordings` (n < 2^31)
 * `data` holds the blocks from block `first_block` on, as given to
 * logger2csv_list(). `*rows` (if not NULL) is set to the rows written.
 * Returns LOGGER2CSV_OK; LOGGER2CSV_ERROR_RANGE when a recording's block
 * does not lie within the data, or LOGGER2CSV_ERROR_CHANGED when it is no
 * longer the recording listed: every field but `block` is compared with what
 * the block describes now (header, stamps, count...), so a recording
 * rewritten in place by another, even of as many rows, is found; one whose
 * samples alone differ, under the same header, stamps and count, cannot be
 * told from the listing. No row of it is written (the arrays never get more
 * rows than the listing states), the rows before
 * it written either way; or LOGGER2CSV_ERROR_ARGUMENT when `recordings` is
 * NULL and n is not 0, or n is 2^31 or more. Calls on different parts of
 * the arrays may run at once on several threads. */
LOGGER2CSV_API int logger2csv_rows(const void* data, size_t size, uint64_t first_block,
                                   const logger2csv_recording* recordings, size_t n, double* elapsed, int8_t* values,
                                   int64_t* times, int32_t* numbers, size_t* rows);

/* The same, reading each recording's block from the file at `path` (UTF-8),
 * listed from that file. Returns LOGGER2CSV_OK, LOGGER2CSV_ERROR_OPEN,
 * LOGGER2CSV_ERROR_READ, LOGGER2CSV_ERROR_RANGE (the file has become
 * shorter), LOGGER2CSV_ERROR_CHANGED (it was rewritten) or
 * LOGGER2CSV_ERROR_ARGUMENT. */
LOGGER2CSV_API int logger2csv_rows_file(const char* path, const logger2csv_recording* recordings, size_t n,
                                        double* elapsed, int8_t* values, int64_t* times, int32_t* numbers,
                                        size_t* rows);

/* logger2csv_rows_file() with the system's error, as logger2csv_list_file_ex()
 * gives it. */
LOGGER2CSV_API int logger2csv_rows_file_ex(const char* path, const logger2csv_recording* recordings, size_t n,
                                           double* elapsed, int8_t* values, int64_t* times, int32_t* numbers,
                                           size_t* rows, uint32_t* system_error);

/* Room for any elapsed text that a recording's rows can have ("604066.00"),
 * with its zero byte. */
#define LOGGER2CSV_ELAPSED_TEXT_SIZE 16

/* Writes `value` with two decimals exactly as logger.csv writes elapsed times
 * (first rounded to 17 significant digits, then at the second decimal with
 * halves away from zero: 0.125 gives "0.13"; a negative value or -0.0 gets a
 * '-'; infinities and NaNs give "inf", "-inf", "nan", "-nan"). Returns the
 * length of the text. Writes it with a zero byte when it fits in `capacity`,
 * else writes nothing (as snprintf, a larger `capacity` can then be given;
 * 320 bytes hold any double's text). */
LOGGER2CSV_API size_t logger2csv_format_elapsed(double value, char* out, size_t capacity);

/* Writes the texts of `n` values into fields of `width` bytes each, field k
 * at out + k * width, each text followed by zero bytes to the field's end.
 * Returns how many were written: n, or the index of the first whose text
 * does not fit in width - 1 bytes (the fields before it are written);
 * LOGGER2CSV_INVALID_COUNT when `values` or `out` is NULL and n is not 0. */
LOGGER2CSV_API size_t logger2csv_format_elapsed_array(const double* values, size_t n, char* out, size_t width);

#ifdef __cplusplus
}
#endif

#endif /* LOGGER2CSV_H */
