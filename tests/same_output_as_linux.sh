#!/usr/bin/env bash
# logger.csv from a cross-built converter (logger2csv.exe under Wine, or an
# ARM build under qemu) must be byte for byte the x86-64 Linux build's, and
# its console lines and notes the same but, on Windows, for CR LF line ends.
# Usage: same_output_as_linux.sh LINUX_BUILD_DIR RUNNER... PROGRAM
set -euo pipefail
linux_build=$1
shift
runner=("${@:1:$#-1}") program=${*: -1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # DIR COMMAND...: the converter in DIR, its console in DIR/console.txt, its notes in DIR/notes.txt
  local dir=$1 status=0
  shift
  (cd "$dir" && "$@" >console.txt 2>notes.txt) || status=$?
  if ((status != 0)); then  # its failure message is the console's last line
    echo "$dir: status $status, console ends: $(tail -c 200 "$dir/console.txt")" >&2
    ls -l "$dir" >&2
    return "$status"
  fi
}

check() {  # NAME: converts $work/NAME/logger.bin with both builds
  local dir=$work/$1
  mkdir -p "$dir/linux" "$dir/other"
  cp "$dir/logger.bin" "$dir/linux/"
  cp "$dir/logger.bin" "$dir/other/"
  run "$dir/linux" "$linux_build/logger2csv"
  run "$dir/other" "${runner[@]}" "$program"
  for text in console notes; do
    if [[ $program == *.exe ]]; then
      sed 's/$/\r/' "$dir/linux/$text.txt" >"$dir/linux/$text-expected.txt"
    else
      cp "$dir/linux/$text.txt" "$dir/linux/$text-expected.txt"
    fi
  done
  cmp "$dir/linux/logger.csv" "$dir/other/logger.csv"
  cmp "$dir/linux/console-expected.txt" "$dir/other/console.txt"
  cmp "$dir/linux/notes-expected.txt" "$dir/other/notes.txt"
  echo "$1: $(wc -l <"$dir/other/logger.csv") identical rows, $(wc -l <"$dir/other/console.txt") console lines," \
    "$(wc -l <"$dir/other/notes.txt") lines of notes"
}

mkdir -p "$work/example" "$work/random" "$work/noise" "$work/field" "$work/other"
"$linux_build/make_logger_bin" example "$work/example/logger.bin"
check example
"$linux_build/make_logger_bin" random "$work/random/logger.bin" 3000 11
check random
"$linux_build/make_logger_bin" noise "$work/noise/logger.bin" 3000 11
check noise
# Recordings as loggers write them: every interval, stamps that are not BCD.
"$linux_build/make_logger_bin" field "$work/field/logger.bin" 3000 11
check field
# Another file under the name: no recording, and a part of a block at the end.
head -c 1000 "$linux_build/make_logger_bin" >"$work/other/logger.bin"
check other
