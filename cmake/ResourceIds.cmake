# The names of the resource ids the code uses, from res/ids.txt, as a header in
# an include root of its own ("res/ResourceIds.h"): a #define per name and the
# whole list for the test that checks them. Used by the program's build and
# the fuzz build.
function(taktwerk_resource_ids _ids_txt _ids_root)
  file(STRINGS ${_ids_txt} _id_lines REGEX "^[A-Z]")
  set(_ids_h "// Made by the build from res/ids.txt; edit that file instead.\n#pragma once\n\n")
  set(_ids_list "#define TAKTWERK_RESOURCE_IDS(X)")
  foreach(_line ${_id_lines})
    if(NOT _line MATCHES "^([A-Z][A-Z0-9_]*)[ \t]+([0-9]+)[ \t]+([A-Z]+)")
      message(FATAL_ERROR "res/ids.txt: cannot read \"${_line}\"")
    endif()
    string(APPEND _ids_h "#define ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    string(APPEND _ids_list " \\\n    X(${CMAKE_MATCH_1}, \"${CMAKE_MATCH_3}\")")
  endforeach()
  string(APPEND _ids_h "\n// X(name, type) for every name above.\n${_ids_list}\n")
  file(CONFIGURE OUTPUT ${_ids_root}/res/ResourceIds.h CONTENT "${_ids_h}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ids_txt})
  add_library(taktwerk_resource_ids INTERFACE)
  target_include_directories(taktwerk_resource_ids INTERFACE ${_ids_root})
endfunction()
