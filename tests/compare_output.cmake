# Runs a program and compares the whole of what it leaves, byte for byte:
#
#   EXPECTED_STATUS=N [EXPECTED_STDOUT_FILE=FILE] [EXPECTED_STDERR=LINE] \
#   cmake [-DWINDOWS=1] -P compare_output.cmake -- [EMULATOR...] PROGRAM [ARGUMENT...]
#
# Standard output must be FILE's bytes (nothing without it), standard error
# the one line LINE (nothing without it), the exit status N. A Windows
# program's text ends its lines with CR LF, so with WINDOWS the expected
# lines are compared so ended.
cmake_policy(VERSION 3.25)

set(command "")
set(seen_separator FALSE)
foreach(n RANGE 1 ${CMAKE_ARGC})
  if(n EQUAL CMAKE_ARGC)
    break()
  endif()
  if(seen_separator)
    list(APPEND command "${CMAKE_ARGV${n}}")
  elseif(CMAKE_ARGV${n} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
if(NOT command OR NOT DEFINED ENV{EXPECTED_STATUS})
  message(FATAL_ERROR "usage: EXPECTED_STATUS=N cmake -P compare_output.cmake -- PROGRAM [ARGUMENT...]")
endif()

set(expected_stdout "")
if(DEFINED ENV{EXPECTED_STDOUT_FILE})
  file(READ "$ENV{EXPECTED_STDOUT_FILE}" expected_stdout)
endif()
set(expected_stderr "")
if(DEFINED ENV{EXPECTED_STDERR})
  set(expected_stderr "$ENV{EXPECTED_STDERR}\n")
endif()
if(WINDOWS)
  string(REPLACE "\n" "\r\n" expected_stdout "${expected_stdout}")
  string(REPLACE "\n" "\r\n" expected_stderr "${expected_stderr}")
endif()

# Through files: execute_process's variables would drop the CR of CR LF.
string(RANDOM LENGTH 12 run)
set(outputs "${CMAKE_CURRENT_BINARY_DIR}/compare_output-${run}")
file(MAKE_DIRECTORY "${outputs}")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_FILE "${outputs}/stdout" ERROR_FILE "${outputs}/stderr")
# Compared as hexadecimal: file(READ) as text would drop them too.
file(READ "${outputs}/stdout" stdout_hex HEX)
file(READ "${outputs}/stderr" stderr_hex HEX)
file(READ "${outputs}/stdout" stdout)
file(READ "${outputs}/stderr" stderr)
file(REMOVE_RECURSE "${outputs}")
string(HEX "${expected_stdout}" expected_stdout_hex)
string(HEX "${expected_stderr}" expected_stderr_hex)
if(NOT status STREQUAL "$ENV{EXPECTED_STATUS}")
  message(SEND_ERROR "exit status ${status}, expected $ENV{EXPECTED_STATUS}")
endif()
if(NOT stdout_hex STREQUAL expected_stdout_hex)
  message(SEND_ERROR "standard output differs from $ENV{EXPECTED_STDOUT_FILE}:\n${stdout}")
endif()
if(NOT stderr_hex STREQUAL expected_stderr_hex)
  message(SEND_ERROR "standard error is\n${stderr}\nexpected\n${expected_stderr}")
endif()
