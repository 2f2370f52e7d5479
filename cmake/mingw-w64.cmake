# Cross-compiling for Windows with Debian's MinGW-w64 (the POSIX-threads flavour).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DSMOKE_WINDOWS_ARCH=x86_64 ...
#
# SMOKE_WINDOWS_ARCH is x86_64 (the default) or i686.
set(SMOKE_WINDOWS_ARCH "x86_64" CACHE STRING "Windows target: x86_64 or i686")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SMOKE_WINDOWS_ARCH)
if(NOT SMOKE_WINDOWS_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "SMOKE_WINDOWS_ARCH must be x86_64 or i686, not ${SMOKE_WINDOWS_ARCH}")
endif()
set(triplet ${SMOKE_WINDOWS_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${SMOKE_WINDOWS_ARCH})
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
