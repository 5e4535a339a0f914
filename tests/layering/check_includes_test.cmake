# Runs check_includes.cmake over small trees written here: one that breaks
# every rule once, next to includes that are fine, and the same tree with all
# its violations listed as known.
# Usage: cmake -DCHECK=check_includes.cmake -DWORK=scratch-dir -P check_includes_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")

function(source path)
  string(REPLACE "|" "\n" text "${ARGN}")
  file(WRITE "${WORK}/tree/${path}" "${text}\n")
endfunction()

# Fine: own header, a lower layer, a generated header, same-layer headers one way.
source(patch/src/error.hpp "#pragma once")
source(patch/src/manifest.hpp "#include \"patch/src/error.hpp\"")
source(patch/src/manifest.cpp "#include \"patch/src/manifest.hpp\"|#include <vector>")
source(launcher/src/files/reader.hpp "#include \"patch/src/error.hpp\"")
source(launcher/src/files/reader.cpp "#include \"files/reader.hpp\"|#include \"quellan/build_settings.hpp\"")
source(launcher/src/install/run.hpp "#include \"files/reader.hpp\"")
source(launcher/src/install/run.cpp "#include \"install/run.hpp\"|#include \"install/sync.hpp\"")
source(launcher/src/install/sync.hpp "#include \"patch/src/manifest.hpp\"")
source(launcher/src/install/sync.cpp "#include \"install/sync.hpp\"")
source(launcher/src/app/view.hpp "#include \"install/run.hpp\"")
source(launcher/src/app/view.cpp "#include \"app/view.hpp\"")
source(tools/quellan-site/paths.hpp "#include \"files/reader.hpp\"")
source(tools/quellan-site/paths.cpp "#include \"paths.hpp\"")
source(tools/quellan-update/main.cpp "#include \"install/run.hpp\"")

# Each rule broken once.
source(patch/src/bad.cpp
  "#include \"files/reader.hpp\"|#include \"install/run.hpp\"|#include \"app/view.hpp\"|#include \"paths.hpp\"")
source(launcher/src/files/bad.cpp "#include \"install/run.hpp\"|  #  include \"app/view.hpp\"")
source(launcher/src/install/bad.cpp "#include \"app/view.hpp\"")
source(tools/quellan-site/bad.cpp "#include \"install/run.hpp\"")
source(tools/quellan-update/bad.cpp "#include \"app/view.hpp\"")
source(launcher/src/install/a.hpp "#include \"install/b.hpp\"")
source(launcher/src/install/a.cpp "#include \"install/a.hpp\"")
source(launcher/src/install/b.hpp "#pragma once")
source(launcher/src/install/b.cpp "#include \"install/b.hpp\"|#include \"install/a.hpp\"")

set(expected
  "layering: launcher/src/files/bad.cpp includes \"app/view.hpp\": the file library includes neither the engine nor the app"
  "layering: launcher/src/files/bad.cpp includes \"install/run.hpp\": the file library includes neither the engine nor the app"
  "layering: launcher/src/install/a and launcher/src/install/b include each other's headers"
  "layering: launcher/src/install/bad.cpp includes \"app/view.hpp\": the engine includes nothing of the app"
  "layering: patch/src/bad.cpp includes \"app/view.hpp\": the format library includes nothing of the launcher or the tools"
  "layering: patch/src/bad.cpp includes \"files/reader.hpp\": the format library includes nothing of the launcher or the tools"
  "layering: patch/src/bad.cpp includes \"install/run.hpp\": the format library includes nothing of the launcher or the tools"
  "layering: patch/src/bad.cpp includes \"paths.hpp\": the format library includes nothing of the launcher or the tools"
  "layering: tools/quellan-site/bad.cpp includes \"install/run.hpp\": the site tool includes neither the engine nor the app"
  "layering: tools/quellan-update/bad.cpp includes \"app/view.hpp\": quellan-update includes nothing of the app")

# The "layering..." lines of a run, sorted.
function(run_check out_rc out_lines)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK}/tree ${ARGN} -P "${CHECK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" ";" lines "${out}${err}")
  list(FILTER lines INCLUDE REGEX "^layering")
  list(SORT lines)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_lines} "${lines}" PARENT_SCOPE)
endfunction()

function(expect_lines name rc wanted_rc lines wanted)
  set(passed NO)
  if(rc EQUAL 0)
    set(passed YES)
  endif()
  set(should_pass NO)
  if(wanted_rc EQUAL 0)
    set(should_pass YES)
  endif()
  if(NOT passed STREQUAL should_pass OR NOT lines STREQUAL wanted)
    string(REPLACE ";" "\n  " lines "${lines}")
    string(REPLACE ";" "\n  " wanted "${wanted}")
    message(SEND_ERROR "${name}: exit ${rc}, lines\n  ${lines}\nwanted exit ${wanted_rc}, lines\n  ${wanted}")
  endif()
endfunction()

run_check(rc lines)
expect_lines(every_rule "${rc}" 1 "${lines}" "${expected}")

# Known violations are named but pass; a known one that is gone is named too.
set(known_file "${WORK}/known.txt")
set(known_text "# known\n")
set(known_expected "")
foreach(line ${expected})
  string(REPLACE "layering: " "" violation "${line}")
  string(APPEND known_text "${violation}\n")
  list(APPEND known_expected "layering (known): ${violation}")
endforeach()
string(APPEND known_text "patch/src/gone.cpp includes \"app/x.hpp\": the format library includes nothing of the launcher or the tools\n")
list(APPEND known_expected
  "layering (known, no longer found): patch/src/gone.cpp includes \"app/x.hpp\": the format library includes nothing of the launcher or the tools")
list(SORT known_expected)
file(WRITE "${known_file}" "${known_text}")
run_check(rc lines -DKNOWN_FILE=${known_file})
expect_lines(all_known "${rc}" 0 "${lines}" "${known_expected}")

# One violation fixed: only the other ones fail it.
file(WRITE "${WORK}/tree/launcher/src/install/b.cpp" "#include \"install/b.hpp\"\n")
list(FILTER expected EXCLUDE REGEX "include each other")
run_check(rc lines)
expect_lines(cycle_fixed "${rc}" 1 "${lines}" "${expected}")

# Without the bad files the tree passes with nothing to say.
file(GLOB_RECURSE bad_files "${WORK}/tree/*/bad.cpp")
file(REMOVE ${bad_files})
run_check(rc lines)
expect_lines(clean "${rc}" 0 "${lines}" "")
