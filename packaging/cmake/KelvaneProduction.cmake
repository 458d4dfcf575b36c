# Build steps of a production on the Kelvane engine, in the tree and from the
# installed package alike (KelvaneConfig.cmake includes this file). The tools run as
# Kelvane::scenegen, Kelvane::lightbake, Kelvane::itcompose and Kelvane::vfspack.
#
# kelvane_add_archive(<target> PROGRAM <executable target> DATA <folder>
#                     [OUTPUT <file>] [DEPENDS <files or targets>...])
#   Makes <target>: a copy of the program with the archive of <folder> appended to it
#   (vfspack append), at OUTPUT (default: bin/<target> in the current build folder;
#   a file named as its target beside it would clash with the target's own name in
#   Ninja). The program reads its data from there wherever it is started. DEPENDS names what writes into the
#   folder (stamp files, generated scenes and music), so that the archive is packed
#   again when one of them changes.
function(kelvane_add_archive target)
  cmake_parse_arguments(ARG "" "PROGRAM;DATA;OUTPUT" "DEPENDS" ${ARGN})
  if(NOT ARG_PROGRAM OR NOT ARG_DATA)
    message(FATAL_ERROR "kelvane_add_archive(${target}): PROGRAM and DATA are required")
  endif()
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/bin/${target})
  endif()
  get_filename_component(folder ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${ARG_PROGRAM}> ${ARG_OUTPUT}.partial
    COMMAND Kelvane::vfspack --quiet append ${ARG_OUTPUT}.partial ${ARG_DATA}
    COMMAND ${CMAKE_COMMAND} -E rename ${ARG_OUTPUT}.partial ${ARG_OUTPUT}
    DEPENDS ${ARG_PROGRAM} Kelvane::vfspack ${ARG_DEPENDS}
    COMMENT "Appending the archive of ${ARG_DATA} to ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

# kelvane_copy_data(<target> SOURCE <folder> DATA <folder>)
#   Makes <target>: the files of SOURCE (texts, scripts, configuration) copied into
#   the data folder. Its stamp file, ${<target>_STAMP}, goes into the DEPENDS of
#   kelvane_add_archive.
function(kelvane_copy_data target)
  cmake_parse_arguments(ARG "" "SOURCE;DATA" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARG_SOURCE}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DATA}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARG_SOURCE} ${ARG_DATA}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Copying ${ARG_SOURCE} into ${ARG_DATA}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
  set(${target}_STAMP ${stamp} PARENT_SCOPE)
endfunction()
