# The web page: the converter's units compiled to WebAssembly with the page's
# own entry point, put with the page's scripts and style into one HTML file
# that works offline, build-web/logger2csv.html. Included by the top-level
# CMakeLists.txt when the wasm32-wasi toolchain file is in use.

# A reactor: no main(); the page calls the exported functions.
add_executable(logger2csv_web src/web_main.cpp)
target_link_libraries(logger2csv_web PRIVATE logger2csv_conversion logger2csv_warnings)
target_link_options(logger2csv_web PRIVATE -mexec-model=reactor -Wl,--no-entry -Wl,--strip-all)
set_target_properties(logger2csv_web PROPERTIES OUTPUT_NAME logger2csv SUFFIX .wasm)

# Debian's Python, which has Debian's python3-selenium for the page's tests,
# before any other python3 on PATH.
find_program(LOGGER2CSV_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(LOGGER2CSV_PYTHON python3 REQUIRED)
set(web_sources web/logger2csv.html web/page.css web/page.js web/worker.js web/package-lock.json)
add_custom_command(OUTPUT logger2csv.html
  COMMAND ${LOGGER2CSV_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_web_page.py
          --source ${PROJECT_SOURCE_DIR}/web --wasm $<TARGET_FILE:logger2csv_web>
          --version ${PROJECT_VERSION} --output logger2csv.html
  DEPENDS ${web_sources} tools/make_web_page.py logger2csv_web
  COMMENT "One offline page: logger2csv.html"
  VERBATIM)
add_custom_target(web_page ALL DEPENDS logger2csv.html)

# The page in headless Chromium against the Linux build, given its folder.
include(CTest)
if(BUILD_TESTING AND LOGGER2CSV_LINUX_BUILD)
  add_test(NAME WebPage
           COMMAND ${LOGGER2CSV_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/page_test.py
                   --page ${PROJECT_BINARY_DIR}/logger2csv.html --linux-build ${LOGGER2CSV_LINUX_BUILD})
endif()
