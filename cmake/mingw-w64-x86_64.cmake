# Cross build for 64-bit Windows with the MinGW-w64 compilers of the Linux host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LORVANE_MINGW_PREFIX x86_64-w64-mingw32)
# The posix-threads variant: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${LORVANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LORVANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LORVANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LORVANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C and C++ run-times and zlib statically, so that the executables run under Wine or on a
# bare Windows machine without the compiler's DLLs beside them.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
