# Included at the end of project() by toolchain-mingw64.cmake: find_library() and pkg-config
# modules pick libz.a rather than libz.dll.a, so that nothing needs a DLL beside the program.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
