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
# The page's modules (web/src) bundled with the chart library into one
# script, and the worker's (web/worker, with the web/src modules it shares)
# into another, by esbuild, both at the versions web/package-lock.json pins.
find_program(LOGGER2CSV_NODE node REQUIRED)
file(GLOB page_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/src/*.js ${PROJECT_SOURCE_DIR}/web/worker/*.js)
add_custom_command(OUTPUT page.js worker.js
  COMMAND ${LOGGER2CSV_NODE} ${PROJECT_SOURCE_DIR}/web/bundle.js ${PROJECT_BINARY_DIR}/page.js
          ${PROJECT_BINARY_DIR}/worker.js
  DEPENDS ${page_modules} web/bundle.js web/package-lock.json
  COMMENT "The page's and the worker's scripts: web/src and web/worker bundled"
  VERBATIM)
set(web_sources web/logger2csv.html web/page.css web/package-lock.json)
add_custom_command(OUTPUT logger2csv.html
  COMMAND ${LOGGER2CSV_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_web_page.py
          --source ${PROJECT_SOURCE_DIR}/web --script page.js --worker worker.js
          --wasm $<TARGET_FILE:logger2csv_web> --version ${PROJECT_VERSION} --output logger2csv.html
  DEPENDS ${web_sources} ${PROJECT_BINARY_DIR}/page.js ${PROJECT_BINARY_DIR}/worker.js tools/make_web_page.py
          logger2csv_web
  COMMENT "One offline page: logger2csv.html"
  VERBATIM)
add_custom_target(web_page ALL DEPENDS logger2csv.html)

include(CTest)
# The page's pure modules, by node's own test runner.
if(BUILD_TESTING)
  add_test(NAME WebModules COMMAND ${LOGGER2CSV_NODE} --test ${PROJECT_SOURCE_DIR}/web/test/)
  # Their times on the clock come from the converter, as the page's do.
  set_tests_properties(WebModules PROPERTIES ENVIRONMENT LOGGER2CSV_WASM=$<TARGET_FILE:logger2csv_web>)
endif()
# The page against the Linux build, given its folder: the whole viewer in
# headless Chromium, and the conversion in each engine the page claims
# (WebKitGTK on a virtual display).
if(BUILD_TESTING AND LOGGER2CSV_LINUX_BUILD)
  add_test(NAME WebPage
           COMMAND ${LOGGER2CSV_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/page_test.py
                   --page ${PROJECT_BINARY_DIR}/logger2csv.html --linux-build ${LOGGER2CSV_LINUX_BUILD})
  foreach(engine chromium firefox webkit)
    set(display "")
    if(engine STREQUAL "webkit")
      set(display xvfb-run -a)
    endif()
    add_test(NAME WebConversion-${engine}
             COMMAND ${display} ${LOGGER2CSV_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/engines_test.py --engine ${engine}
                     --page ${PROJECT_BINARY_DIR}/logger2csv.html --linux-build ${LOGGER2CSV_LINUX_BUILD})
  endforeach()
endif()
