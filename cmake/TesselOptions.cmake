# Compiler settings shared by the project's own targets. They are attached to targets through
# tessel_setup_target() rather than set globally, so a parent project keeps its own flags.

add_library(tessel_build_options INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(tessel_build_options INTERFACE -Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O3 reports std::string concatenation inside libstdc++ as overlapping memcpy
    # (GCC bug 105329), which -Werror would turn into a failed release build.
    target_compile_options(tessel_build_options INTERFACE -Wno-restrict)
  endif()
  if(TESSEL_WERROR)
    target_compile_options(tessel_build_options INTERFACE -Werror)
  endif()
  if(TESSEL_SANITIZE)
    target_compile_options(tessel_build_options INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(tessel_build_options INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  endif()
  if(TESSEL_BUILD_FUZZ)
    # Libraries get coverage instrumentation; the fuzz targets add -fsanitize=fuzzer themselves.
    target_compile_options(tessel_build_options INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(tessel_build_options INTERFACE -fsanitize=address,undefined)
  endif()
elseif(MSVC)
  target_compile_options(tessel_build_options INTERFACE /W4 /utf-8)
  if(TESSEL_WERROR)
    target_compile_options(tessel_build_options INTERFACE /WX)
  endif()
endif()

if(WIN32)
  # The Windows headers without their min/max macros and rarely used parts; wide-character API.
  target_compile_definitions(tessel_build_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
endif()

function(tessel_setup_target target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:tessel_build_options>)
endfunction()
