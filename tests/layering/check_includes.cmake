# Checks that includes follow the layers: app -> install -> files -> patch,
# tools -> files (+ install for quellan-update only) -> patch, nothing pointing
# back up, and no two units including each other's headers (a unit is X.cpp
# with X.hpp). Prints one "layering: ..." line per violation and fails if
# there is any. Violations listed in KNOWN_FILE (one per line, as printed
# after "layering: "; "#" starts a comment) are printed as known and do not
# fail the check; a listed one that is gone is printed too, so the list can
# shrink.
# Usage: cmake -DROOT=source-tree [-DKNOWN_FILE=list] -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(known "")
if(KNOWN_FILE)
  file(STRINGS "${KNOWN_FILE}" known_lines)
  foreach(line ${known_lines})
    if(NOT line MATCHES "^[ \t]*(#|$)")
      list(APPEND known "${line}")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/patch/src/*.cpp" "${ROOT}/patch/src/*.hpp"
  "${ROOT}/launcher/src/*.cpp" "${ROOT}/launcher/src/*.hpp"
  "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.hpp")
list(SORT sources)

# Tools include their own headers by bare name ("site_paths.hpp").
file(GLOB_RECURSE tool_headers RELATIVE "${ROOT}" "${ROOT}/tools/*.hpp")
set(tool_header_names "")
foreach(header ${tool_headers})
  get_filename_component(name "${header}" NAME)
  list(APPEND tool_header_names "${name}")
endforeach()

# The file an include names, relative to ROOT, or "" when it is none of ours
# (a generated header, say).
function(resolve_include including included out)
  get_filename_component(dir "${including}" DIRECTORY)
  set(found "")
  if(included MATCHES "^patch/src/")
    set(candidate "${included}")
  elseif(included MATCHES "^(files|install|app)/")
    set(candidate "launcher/src/${included}")
  else()
    set(candidate "${dir}/${included}")
  endif()
  if(EXISTS "${ROOT}/${candidate}")
    file(RELATIVE_PATH found "${ROOT}" "${ROOT}/${candidate}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The layer rule an include breaks, or "".
function(layer_rule including included resolved out)
  set(rule "")
  if(including MATCHES "^patch/src/")
    get_filename_component(name "${included}" NAME)
    if(included MATCHES "^(files|install|app|tools)/" OR resolved MATCHES "^tools/"
       OR (NOT resolved AND name IN_LIST tool_header_names))
      set(rule "the format library includes nothing of the launcher or the tools")
    endif()
  elseif(including MATCHES "^launcher/src/files/")
    if(included MATCHES "^(install|app)/")
      set(rule "the file library includes neither the engine nor the app")
    endif()
  elseif(including MATCHES "^launcher/src/install/")
    if(included MATCHES "^app/")
      set(rule "the engine includes nothing of the app")
    endif()
  elseif(including MATCHES "^tools/quellan-update/")
    if(included MATCHES "^app/")
      set(rule "quellan-update includes nothing of the app")
    endif()
  elseif(including MATCHES "^tools/")
    if(included MATCHES "^(install|app)/")
      set(rule "the site tool includes neither the engine nor the app")
    endif()
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

set(violations "")
set(edges "")  # "unit>unit" for every include between two units
foreach(source ${sources})
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  string(REGEX REPLACE "\\.[^./]*$" "" unit "${source}")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    resolve_include("${source}" "${included}" resolved)
    layer_rule("${source}" "${included}" "${resolved}" rule)
    if(rule)
      list(APPEND violations "${source} includes \"${included}\": ${rule}")
    endif()
    if(resolved)
      string(REGEX REPLACE "\\.[^./]*$" "" included_unit "${resolved}")
      if(NOT included_unit STREQUAL unit)
        list(APPEND edges "${unit}>${included_unit}")
      endif()
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES edges)
foreach(edge ${edges})
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  if(from STRLESS to AND "${to}>${from}" IN_LIST edges)
    list(APPEND violations "${from} and ${to} include each other's headers")
  endif()
endforeach()

set(count 0)
foreach(violation ${violations})
  if(violation IN_LIST known)
    message(NOTICE "layering (known): ${violation}")
  else()
    message(NOTICE "layering: ${violation}")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
foreach(violation ${known})
  if(NOT violation IN_LIST violations)
    message(NOTICE "layering (known, no longer found): ${violation}")
  endif()
endforeach()
if(count GREATER 0)
  message(FATAL_ERROR "${count} include(s) break the layering")
endif()
