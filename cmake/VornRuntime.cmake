# The runtime folder: the build tree laid out like an installed client, so that the client
# runs from it as it does on a player's machine.
#
#   <build>/runtime/vorn                  the client (built there)
#   <build>/runtime/vorn-settings.json    the shipped settings file
#   <build>/runtime/gameres/...           the resource tree (the demo's, when demo/ exists)
#
# The target vorn_runtime (built by default) brings the folder up to date. Add to it with:
#   vorn_runtime_add_files(FILES files... [DESTINATION subfolder])
#   vorn_runtime_add_directory(SOURCE folder [DESTINATION subfolder] [EXCLUDE regexes...])
#   vorn_runtime_add_outputs(files...)   outputs of custom commands of the calling folder
#                                        that write into ${VORN_RUNTIME_DIR}
include_guard(GLOBAL)

set(VORN_RUNTIME_DIR "${CMAKE_BINARY_DIR}/runtime" CACHE INTERNAL "")
add_custom_target(vorn_runtime ALL)

function(vorn_runtime_add_outputs)
  if(NOT ARGN)
    return()
  endif()
  get_property(count GLOBAL PROPERTY VORN_RUNTIME_PART_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY VORN_RUNTIME_PART_COUNT ${count})
  add_custom_target(vorn_runtime_part${count} DEPENDS ${ARGN})
  add_dependencies(vorn_runtime vorn_runtime_part${count})
endfunction()

# Copies one file to destination/name (absolute paths), creating the folder.
function(vorn_runtime_copy_command source destination outputs_var)
  get_filename_component(folder "${destination}" DIRECTORY)
  add_custom_command(OUTPUT "${destination}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${source}" "${destination}"
    DEPENDS "${source}" VERBATIM)
  set(${outputs_var} ${${outputs_var}} "${destination}" PARENT_SCOPE)
endfunction()

function(vorn_runtime_add_files)
  cmake_parse_arguments(ARG "" "DESTINATION" "FILES" ${ARGN})
  set(folder "${VORN_RUNTIME_DIR}")
  if(ARG_DESTINATION)
    set(folder "${folder}/${ARG_DESTINATION}")
  endif()
  set(outputs "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME)
    vorn_runtime_copy_command("${source}" "${folder}/${name}" outputs)
  endforeach()
  vorn_runtime_add_outputs(${outputs})
endfunction()

function(vorn_runtime_add_directory)
  cmake_parse_arguments(ARG "" "SOURCE;DESTINATION" "EXCLUDE" ${ARGN})
  get_filename_component(root "${ARG_SOURCE}" ABSOLUTE)
  set(folder "${VORN_RUNTIME_DIR}")
  if(ARG_DESTINATION)
    set(folder "${folder}/${ARG_DESTINATION}")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${root}" "${root}/*")
  set(outputs "")
  foreach(file IN LISTS files)
    set(skip FALSE)
    foreach(pattern IN LISTS ARG_EXCLUDE)
      if(file MATCHES "${pattern}")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      vorn_runtime_copy_command("${root}/${file}" "${folder}/${file}" outputs)
    endif()
  endforeach()
  vorn_runtime_add_outputs(${outputs})
endfunction()
