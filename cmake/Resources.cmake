# Compiles a resource description with rescomp into a source of the target, checked again
# whenever the description, its ids header or one of its pictures changes.
#   lumi_add_resources(<target> IDS <header> DESCRIPTION <file.res>
#                      [SET <function> <header as included>] [DEPENDS <files the check reads too>])
function(lumi_add_resources target)
  cmake_parse_arguments(ARG "" "IDS;DESCRIPTION" "SET;DEPENDS" ${ARGN})
  get_filename_component(name "${ARG_DESCRIPTION}" NAME_WE)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DESCRIPTION}" DIRECTORY)
  file(GLOB pictures CONFIGURE_DEPENDS "${folder}/pictures/*.png")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${name}_res.cpp")
  set(set_args)
  if(ARG_SET)
    set(set_args --set ${ARG_SET})
  endif()
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND rescomp ${set_args} "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_IDS}"
            "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DESCRIPTION}" "${generated}"
    DEPENDS rescomp ${ARG_IDS} ${ARG_DESCRIPTION} ${pictures} ${ARG_DEPENDS}
    COMMENT "Checking and compiling ${ARG_DESCRIPTION}"
    VERBATIM)
  target_sources(${target} PRIVATE "${generated}")
endfunction()
