# Picks Clang 19 (Debian's or Homebrew's) and ccache, unless the caller has chosen otherwise.
if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  find_program(CMAKE_CXX_COMPILER NAMES clang++-19 clang++
               HINTS /opt/homebrew/opt/llvm@19/bin /usr/local/opt/llvm@19/bin REQUIRED)
endif()

find_program(GALVERTINE_CCACHE ccache)
if(GALVERTINE_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
  # Without this sloppiness ccache refuses every file that uses the precompiled header.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${GALVERTINE_CCACHE})
endif()
