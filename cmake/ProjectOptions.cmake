# Compiler flags shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Sources compiled with a precompiled header (the tests) stay cacheable only with the
  # sloppiness. Paths taken relative to the checkout and no working directory in the key let
  # another clone of the same commit (CI's fresh one) reuse these objects, debug ones too.
  set(launcher "${CMAKE_COMMAND}" -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=true "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# lld links the big sanitizer test executables in half the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld LUMI_HAS_LLD)
if(LUMI_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Exact halves decide results in many places: no contraction into fused multiply-adds and
# never -ffast-math.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# No temporary assembler files: a full /tmp then cannot fail a build that has room for its tree.
add_compile_options(-pipe)
if(LUMI_WERROR)
  add_compile_options(-Werror)
endif()

# Shared libraries keep a test tree small: otherwise each of some fifty test and fuzz
# executables carries its own copy of every library below it. Every source, executables' too,
# is compiled position-independent alike, or the tests' shared precompiled header would not
# match them all.
if(LUMI_SHARED_LIBS)
  add_compile_options(-fPIC)
endif()

if(LUMI_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Adds a library target for one subsystem folder from the sources found in it and below it.
#   lumi_add_library(<name> [LIBS <targets...>] [PRIVATE_LIBS <targets...>] [EXCLUDE <subfolders...>])
# LIBS are public (headers of a library show the types of those below it). EXCLUDE leaves out
# subfolders that are libraries of their own.
function(lumi_add_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(LUMI_SHARED_LIBS)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()
