# 32-bit Windows host, cvthost and tests with the mingw-w64 cross compilers of the posix thread
# model (the win32 model of GCC 12 has no std::mutex, which GoogleTest needs). Programs link
# statically, so that they need no DLL beyond the system's, and run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/i686-w64-mingw32.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
