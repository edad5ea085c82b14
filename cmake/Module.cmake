# Compiler settings shared by every target, and the function that declares a module.

add_compile_options(
  -Wall -Wextra -Wshadow -Wimplicit-fallthrough -Wnon-virtual-dtor -Werror
  # Designated initialisers leave out the members whose default serves.
  -Wno-missing-designated-field-initializers
  # libstdc++ 12 implements std::stable_sort with a function that it has itself deprecated.
  -Wno-deprecated-declarations
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
  -pthread
  "SHELL:-Xclang -fno-pch-timestamp")

if(GALVERTINE_SANITIZERS)
  add_compile_options(-fsanitize=${GALVERTINE_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${GALVERTINE_SANITIZERS})
endif()

if(NOT APPLE)
  add_link_options(-fuse-ld=lld)
endif()

# What every target compiles with. The precompiled header is reused only under identical flags, so they are all here.
add_library(galvertine_common INTERFACE)
target_include_directories(galvertine_common INTERFACE "${PROJECT_SOURCE_DIR}/src")
target_link_libraries(galvertine_common INTERFACE Boost::json fmt::fmt Threads::Threads)

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/precompiled.cpp" CONTENT "")
add_library(galvertine_precompiled OBJECT "${PROJECT_BINARY_DIR}/precompiled.cpp")
target_link_libraries(galvertine_precompiled PRIVATE galvertine_common)
target_precompile_headers(galvertine_precompiled PRIVATE "${PROJECT_SOURCE_DIR}/cmake/precompiled.h")

function(galvertine_use_precompiled_header target)
  if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM galvertine_precompiled)
  endif()
endfunction()

# galvertine_module(<name> [DEPENDS <modules>] [LIBRARIES <third-party targets>] [EXCLUDE <sources>])
#
# Makes the static library <name> from every source below the current folder, less those named by EXCLUDE.
function(galvertine_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS;LIBRARIES;EXCLUDE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" *.cpp *.h)
  list(REMOVE_ITEM sources ${arg_EXCLUDE})
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(${name} PUBLIC galvertine_common ${arg_DEPENDS} ${arg_LIBRARIES})
  galvertine_use_precompiled_header(${name})
endfunction()
