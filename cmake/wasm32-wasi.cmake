# Builds the web page's WebAssembly module with Debian's clang 14 for
# wasm32-wasi (packages clang-14, lld-14, wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32, libclang-rt-14-dev-wasm32). CMake 3.25 has no WASI
# platform; Generic with the target, headers and libraries named here does.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(LOGGER2CSV_WEB ON)

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem /usr/lib/llvm-14/include/wasm32-wasi/c++/v1 -isystem /usr/include/wasm32-wasi -fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L/usr/lib/wasm32-wasi -L/usr/lib/llvm-14/lib/wasm32-wasi")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
