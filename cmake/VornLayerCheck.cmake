# Run by vorn_layer_check (VornHeaderCheck.cmake) with cmake -P:
#   VORN_LAYER_RANKS  folder=rank pairs separated by commas, 0 for the top layer
#   VORN_LAYER_FILES  a file naming the sources to check, one a line, relative to VORN_SOURCE_DIR
#   VORN_LAYER_INSIDE pairs "source-prefix include-prefix" separated by commas: within a layer, a
#                     file whose path starts with the first may not include a header whose path
#                     starts with the second
#   VORN_LAYER_STAMP  touched when every include points at the file's own layer or one below
string(REPLACE "," ";" pairs "${VORN_LAYER_RANKS}")
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 folder)
  list(GET parts 1 rank)
  set(rank_of_${folder} ${rank})
endforeach()

string(REPLACE "," ";" inside_rules "${VORN_LAYER_INSIDE}")

file(STRINGS "${VORN_LAYER_FILES}" sources)
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" own "${source}")
  set(own_rank "${rank_of_${own}}")
  file(STRINGS "${VORN_SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_]+/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[\"<]([A-Za-z0-9_]+)/[^\">]*" target "${line}")
    set(folder "${CMAKE_MATCH_1}")
    string(SUBSTRING "${target}" 1 -1 header)
    if(DEFINED rank_of_${folder} AND rank_of_${folder} LESS own_rank)
      string(APPEND faults "\n  ${source} includes \"${header}\": ${folder}/ is a layer above ${own}/")
    endif()
    foreach(rule IN LISTS inside_rules)
      string(REPLACE " " ";" rule_parts "${rule}")
      list(GET rule_parts 0 lower)
      list(GET rule_parts 1 upper)
      string(FIND "${source}" "${lower}" lower_at)
      string(FIND "${header}" "${upper}" upper_at)
      if(lower_at EQUAL 0 AND upper_at EQUAL 0)
        string(APPEND faults "\n  ${source} includes \"${header}\": ${lower}* sits below ${upper}*")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes run from a layer down to the layers below it only:${faults}")
endif()
file(TOUCH "${VORN_LAYER_STAMP}")
