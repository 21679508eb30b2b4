# Compiles go through ccache when it is installed (DS_CCACHE=OFF turns it off). Paths are taken
# relative to the source folder, so a fresh clone elsewhere (as CI makes) hits the cache built by the
# last one; the few files that name the build's folders include build_paths.h and miss, as they must.
option(DS_CCACHE "Compile through ccache when it is installed" ON)
find_program(DS_CCACHE_PROGRAM ccache)
if(DS_CCACHE AND DS_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      ${DS_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
