# Cross-compiles for 64-bit Windows with MinGW-w64's posix-thread compilers.
# The posix variant is required: the win32-thread one has no std::thread or std::mutex.
# Used for our own build and for every third-party library that tools/deps.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)   # not AMD64: libpng only enables SSE2 for ^x86_64

set(_tc x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_tc}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tc}-g++-posix)
set(CMAKE_RC_COMPILER  ${_tc}-windres)
set(CMAKE_AR           ${_tc}-ar     CACHE FILEPATH "")
set(CMAKE_RANLIB       ${_tc}-ranlib CACHE FILEPATH "")

# Static C++ runtime and winpthreads: programs import only Windows system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEPS_PREFIX AND DEFINED ENV{DEPS_PREFIX})
  set(DEPS_PREFIX "$ENV{DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH ${DEPS_PREFIX} /usr/${_tc})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
