# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64, the posix
# threads variant so that std::thread and std::mutex work). Programs link the C and C++ runtimes
# statically: tessel-cli.exe is one file that runs without any DLL beside it.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# TESSEL_WINDOWS_DEPS names the folder that scripts/build-windows-deps.sh filled with the
# libraries Debian ships for Linux only (default: build-windows/deps/prefix beside this file's
# project). Tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSEL_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TESSEL_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TESSEL_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TESSEL_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${TESSEL_MINGW_TRIPLE}-gcc-ar-posix ${TESSEL_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${TESSEL_MINGW_TRIPLE}-gcc-ranlib-posix ${TESSEL_MINGW_TRIPLE}-ranlib)

if(NOT TESSEL_WINDOWS_DEPS)
  if(DEFINED ENV{TESSEL_WINDOWS_DEPS})
    set(TESSEL_WINDOWS_DEPS "$ENV{TESSEL_WINDOWS_DEPS}")
  else()
    get_filename_component(_tessel_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    set(TESSEL_WINDOWS_DEPS "${_tessel_source}/build-windows/deps/prefix")
  endif()
endif()
# try_compile() projects read the toolchain file again; hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSEL_WINDOWS_DEPS)

# Libraries and headers come from the MinGW sysroot (zlib: libz-mingw-w64-dev) and the folder
# of Windows builds, never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH "/usr/${TESSEL_MINGW_TRIPLE}" "${TESSEL_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${TESSEL_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One static executable: static archives before import libraries (zlib has both). The Windows
# platform files put import libraries first once the toolchain file has run, so the order is set
# again at the end of project().
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw64-static-libraries.cmake")

find_program(TESSEL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TESSEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TESSEL_WINE}")
endif()
