# The reliability suite: hostile sites, disk and file-system faults, and the
# crash-consistency torture. reliability_tests itself is built from
# tests/reliability/*.cpp; its helper programs and script tests live here.
if(TARGET reliability_tests)
  target_link_libraries(reliability_tests PRIVATE ZLIB::ZLIB)
endif()

# Shared by the tests and the torture's helpers: a seeded synthetic game.
set(QUELLAN_RELIABILITY_HELPERS ${CMAKE_CURRENT_LIST_DIR}/reliability/helpers)
if(TARGET reliability_tests)
  target_sources(reliability_tests PRIVATE ${QUELLAN_RELIABILITY_HELPERS}/synthetic_game.cpp)
  target_include_directories(reliability_tests PRIVATE ${QUELLAN_RELIABILITY_HELPERS})
endif()

# quellan-torture: publishes releases, serves them, runs and kills programs,
# checks installs. quellan-torture-launcher: an update run that replaces its
# own executable.
add_executable(quellan-torture
  ${QUELLAN_RELIABILITY_HELPERS}/torture_main.cpp
  ${QUELLAN_RELIABILITY_HELPERS}/torture_site.cpp
  ${QUELLAN_RELIABILITY_HELPERS}/torture_serve.cpp
  ${QUELLAN_RELIABILITY_HELPERS}/torture_run.cpp
  ${QUELLAN_RELIABILITY_HELPERS}/synthetic_game.cpp)
target_link_libraries(quellan-torture PRIVATE quellan_test_support quellan_warnings quellan_sanitizers)
add_executable(quellan-torture-launcher ${QUELLAN_RELIABILITY_HELPERS}/torture_launcher.cpp)
target_link_libraries(quellan-torture-launcher PRIVATE quellan_install quellan_warnings quellan_sanitizers)

# The crash-consistency torture, short form, game and launcher apart so they
# can run side by side (by hand: the script with more rounds and another seed).
foreach(part game launcher)
  add_test(NAME reliability.crash_torture.${part}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reliability/crash_torture.sh
      $<TARGET_FILE:quellan-torture> $<TARGET_FILE:quellan-update>
      $<TARGET_FILE:quellan-torture-launcher> $<TARGET_FILE:quellan_slow_rename_shim> 3 1 ${part})
  set_tests_properties(reliability.crash_torture.${part} PROPERTIES TIMEOUT 300)
endforeach()

# quellan-reliability-run: one update run with short time-outs, which the
# tests start as a child process under limits.
add_executable(quellan-reliability-run ${QUELLAN_RELIABILITY_HELPERS}/update_run.cpp)
target_link_libraries(quellan-reliability-run PRIVATE quellan_test_support quellan_warnings quellan_sanitizers)

# A full disk below one directory, for programs started with LD_PRELOAD. Not
# built with sanitizers: it is loaded into instrumented and plain programs alike.
add_library(quellan_disk_full_shim SHARED ${QUELLAN_RELIABILITY_HELPERS}/disk_full_shim.cpp)
target_link_libraries(quellan_disk_full_shim PRIVATE quellan_warnings ${CMAKE_DL_LIBS})
# A slow rename of one named file, which holds the torture's launcher still
# between writing its new executable and swapping it in.
add_library(quellan_slow_rename_shim SHARED ${QUELLAN_RELIABILITY_HELPERS}/slow_rename_shim.cpp)
target_link_libraries(quellan_slow_rename_shim PRIVATE quellan_warnings ${CMAKE_DL_LIBS})
if(TARGET reliability_tests)
  add_dependencies(reliability_tests quellan_disk_full_shim quellan-update quellan-reliability-run)
  target_compile_definitions(reliability_tests PRIVATE
    QUELLAN_RELIABILITY_RUN="$<TARGET_FILE:quellan-reliability-run>"
    QUELLAN_DISK_FULL_SHIM="$<TARGET_FILE:quellan_disk_full_shim>"
    QUELLAN_UPDATE_TOOL="$<TARGET_FILE:quellan-update>")
endif()

# A really full disk: the data directory on a small tmpfs (skipped unless the
# test may mount one).
add_test(NAME reliability.disk_full_tmpfs
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reliability/disk_full_tmpfs.sh
    $<TARGET_FILE:quellan-torture> $<TARGET_FILE:quellan-update>)
set_tests_properties(reliability.disk_full_tmpfs PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
