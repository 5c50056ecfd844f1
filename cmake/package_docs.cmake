# Makes the documents a Debian package carries, from the project's own:
# `changelog.gz`, CHANGELOG.md's releases in Debian's changelog format,
# compressed the Debian way (gzip -9n: no name, no time stamp), and
# `copyright`, LICENSE in Debian's machine-readable copyright format.
# Fails when the newest release in CHANGELOG.md is not VERSION, so that the
# packages never carry a changelog that does not name them.
#
#   cmake -DCHANGELOG=... -DLICENSE=... -DVERSION=... -DMAINTAINER=...
#         -DGZIP=... -DOUTPUT_DIR=... -P package_docs.cmake

cmake_policy(VERSION 3.25)

# "Sat, 12 Dec 2026 0H:00:00 +0000" for the date YEAR-MONTH-DAY and HOUR.
function(debian_date year month day hour out)
  # Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
  # days_from_civil), for string(TIMESTAMP), which formats only a moment given
  # as SOURCE_DATE_EPOCH.
  math(EXPR y "${year}")
  math(EXPR m "${month}")
  math(EXPR d "${day}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR shifted "${m} + 9")
  else()
    math(EXPR shifted "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR seconds "${days} * 86400 + ${hour} * 3600")
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(variable CHANGELOG LICENSE VERSION MAINTAINER GZIP OUTPUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "package_docs.cmake needs -D${variable}=...")
  endif()
endforeach()

# The changelog. A release is "## [VERSION] - YYYY-MM-DD"; its "### Kind"
# headings become "  Kind:" lines and its "- " items Debian's "  * " items,
# continued lines indented to match. [Unreleased] is left out.
file(STRINGS "${CHANGELOG}" lines)
# Debian wants each release newer than the one before it, and CHANGELOG.md
# gives days: a release on the day of older ones is dated an hour after
# midnight for each of them.
set(release_dates "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[[0-9.]+\\] - ([0-9-]+)$")
    list(APPEND release_dates "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(debian "")
set(entry "")      # the release being read, or empty
set(newest "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(entry)
      string(APPEND debian "\n -- ${MAINTAINER}  ${entry_date}\n\n")
    endif()
    set(entry "")
    if(line MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(entry "${CMAKE_MATCH_1}")
      if(NOT newest)
        set(newest "${entry}")
      endif()
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      list(POP_FRONT release_dates)
      set(hour 0)
      foreach(older IN LISTS release_dates)
        if(older STREQUAL "${year}-${month}-${day}")
          math(EXPR hour "${hour} + 1")
        endif()
      endforeach()
      debian_date(${year} ${month} ${day} ${hour} entry_date)
      string(APPEND debian "logger2csv (${entry}) unstable; urgency=medium\n")
    elseif(NOT line MATCHES "^## \\[Unreleased\\]$")
      message(FATAL_ERROR "${CHANGELOG}: not a release heading: ${line}")
    endif()
  elseif(entry)
    if(line MATCHES "^### (.+)$")
      string(APPEND debian "\n  ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND debian "    ${CMAKE_MATCH_1}\n")
    endif()
  endif()
endforeach()
if(entry)
  string(APPEND debian "\n -- ${MAINTAINER}  ${entry_date}\n")
endif()
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest release is '${newest}', the project's version ${VERSION}")
endif()
string(REGEX REPLACE "\n+$" "\n" debian "${debian}")
file(WRITE "${OUTPUT_DIR}/changelog" "${debian}")
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT_DIR}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${OUTPUT_DIR}/changelog")
endif()

# The copyright file: LICENSE's copyright line and, as the license's text,
# its paragraphs, each line indented by one space, an empty line as " .".
file(STRINGS "${LICENSE}" license)
list(POP_FRONT license title)
set(holder "")
set(text "")
foreach(line IN LISTS license)
  if(NOT holder AND line MATCHES "^Copyright \\(c\\) (.+)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(holder)
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endif()
endforeach()
if(NOT title STREQUAL "MIT License" OR NOT holder)
  message(FATAL_ERROR "${LICENSE}: expected the MIT License with a copyright line")
endif()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")
# The libraries inlined into the web page, when the package carries the
# page (uPlot, the chart library; fflate, which zips the page's workbooks):
# their own copyright lines, under the same license.
function(mit_holder license out)
  file(STRINGS "${license}" lines REGEX "^Copyright \\(c\\) ")
  file(STRINGS "${license}" title LIMIT_COUNT 1)
  if(NOT lines OR NOT title MATCHES "MIT License")
    message(FATAL_ERROR "${license}: expected the MIT License with a copyright line")
  endif()
  list(GET lines 0 line)
  string(REGEX REPLACE "^Copyright \\(c\\) " "" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
set(chart "")
if(CHART_LICENSE)
  mit_holder("${CHART_LICENSE}" chart_holder)
  mit_holder("${ZIP_LICENSE}" zip_holder)
  set(chart "Files: usr/share/logger2csv/logger2csv.html\n"
            "Comment: The web page carries uPlot, the chart library, and fflate, the zip\n"
            " library, within it.\n"
            "Copyright: ${holder}\n"
            " ${chart_holder}\n"
            " ${zip_holder}\n"
            "License: MIT\n"
            "\n")
  string(CONCAT chart ${chart})
endif()
file(WRITE "${OUTPUT_DIR}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: logger2csv\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: MIT\n"
  "\n"
  "${chart}"
  "License: MIT\n"
  "${text}")
