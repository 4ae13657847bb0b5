# Compiles every header of the given source folders in a translation unit of
# its own, so that a header that leans on an include it does not make itself
# fails the build even where unity builds would hide it.

# vorn_header_check(DIRS folders... LIBS libraries...)
function(vorn_header_check)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources "")
  foreach(root IN LISTS ARG_DIRS)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${root}/*.h")
    foreach(header IN LISTS headers)
      string(MAKE_C_IDENTIFIER "${header}" stem)
      set(tu "${CMAKE_BINARY_DIR}/header_check/${stem}.cpp")
      set(content "#include \"${header}\"\n")
      if(EXISTS "${tu}")
        file(READ "${tu}" old)
      else()
        set(old "")
      endif()
      if(NOT old STREQUAL content)
        file(WRITE "${tu}" "${content}")
      endif()
      list(APPEND sources "${tu}")
    endforeach()
  endforeach()
  if(sources)
    add_library(header_check OBJECT ${sources})
    set_target_properties(header_check PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(header_check PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# vorn_layer_check(LAYERS top... bottom)
# Fails the build when a source file under one layer includes a header of a layer above it.
# Each argument is a layer: one top-level folder, or several separated by blanks, which may
# include each other. Folders named in no layer (tests, bench, fuzz) are not checked.
function(vorn_layer_check)
  cmake_parse_arguments(ARG "" "" "LAYERS" ${ARGN})
  set(rank 0)
  set(ranks "")
  set(folders "")
  foreach(layer IN LISTS ARG_LAYERS)
    string(REPLACE " " ";" members "${layer}")
    foreach(folder IN LISTS members)
      list(APPEND ranks "${folder}=${rank}")
      list(APPEND folders "${folder}")
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  string(REPLACE ";" "," ranks "${ranks}")
  set(script "${CMAKE_SOURCE_DIR}/cmake/VornLayerCheck.cmake")
  set(stamps "")
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
      "${CMAKE_SOURCE_DIR}/${folder}/*.h" "${CMAKE_SOURCE_DIR}/${folder}/*.cpp")
    # The file list goes to the script in a file: the engine's would pass a command line's length.
    set(list_file "${CMAKE_BINARY_DIR}/layer_check/${folder}.files")
    string(REPLACE ";" "\n" content "${sources}")
    if(EXISTS "${list_file}")
      file(READ "${list_file}" old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL content)
      file(WRITE "${list_file}" "${content}")
    endif()
    set(stamp "${CMAKE_BINARY_DIR}/layer_check/${folder}.stamp")
    list(TRANSFORM sources PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE depends)
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_COMMAND}" "-DVORN_LAYER_RANKS=${ranks}" "-DVORN_LAYER_FILES=${list_file}"
        "-DVORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DVORN_LAYER_STAMP=${stamp}" -P "${script}"
      DEPENDS ${depends} "${list_file}" "${script}"
      COMMENT "Checking the includes of ${folder}/ against the layers"
      VERBATIM)
    list(APPEND stamps "${stamp}")
  endforeach()
  add_custom_target(layer_check ALL DEPENDS ${stamps})
endfunction()
