# The power-loss test: one update run recorded below a folder (the recorder,
# an LD_PRELOAD library), then the states a power cut may leave at chosen
# points of it, built by quellan-power-loss and checked by the script.
set(QUELLAN_POWER_LOSS_DIR ${CMAKE_CURRENT_LIST_DIR}/reliability/power_loss)

# Not built with sanitizers: it is loaded into instrumented and plain
# programs alike.
add_library(quellan_fs_recorder_shim SHARED ${QUELLAN_RELIABILITY_HELPERS}/fs_recorder_shim.cpp)
target_include_directories(quellan_fs_recorder_shim PRIVATE ${QUELLAN_POWER_LOSS_DIR})
target_link_libraries(quellan_fs_recorder_shim PRIVATE quellan_warnings ${CMAKE_DL_LIBS})

set(QUELLAN_POWER_LOSS_MODEL
  ${QUELLAN_POWER_LOSS_DIR}/op_log.cpp
  ${QUELLAN_POWER_LOSS_DIR}/crash_model.cpp
  ${QUELLAN_POWER_LOSS_DIR}/promises.cpp
  ${QUELLAN_POWER_LOSS_DIR}/tree_io.cpp)
add_executable(quellan-power-loss ${QUELLAN_POWER_LOSS_MODEL}
  ${QUELLAN_POWER_LOSS_DIR}/power_loss_main.cpp)
target_link_libraries(quellan-power-loss PRIVATE quellan_warnings quellan_sanitizers)

# The state model's own table of cases runs in reliability_tests.
if(TARGET reliability_tests)
  target_sources(reliability_tests PRIVATE ${QUELLAN_POWER_LOSS_MODEL})
  target_include_directories(reliability_tests PRIVATE ${QUELLAN_POWER_LOSS_DIR})
endif()

# Short forms, five variants at each crash point: besides the run's ends, two
# seeded points in the salvage and in the run that resumes ".part" files left
# by one cut short, one in the fresh install (which its test below also goes
# through), and in the self-update, whose states take longest to check, the
# moment of the swap alone. By hand: the script with more
# points and another seed.
set(QUELLAN_POWER_LOSS_COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reliability/power_loss.sh
  $<TARGET_FILE:quellan-torture> $<TARGET_FILE:quellan-update>
  $<TARGET_FILE:quellan-torture-launcher> $<TARGET_FILE:quellan_fs_recorder_shim>
  $<TARGET_FILE:quellan-power-loss>)
foreach(scenario_points fresh_install:1 salvage:2 resume:2 self_update:0)
  string(REPLACE ":" ";" scenario_points ${scenario_points})
  list(GET scenario_points 0 scenario)
  list(GET scenario_points 1 points)
  add_test(NAME reliability.power_loss.${scenario} COMMAND ${QUELLAN_POWER_LOSS_COMMAND} ${scenario} ${points} 1)
  set_tests_properties(reliability.power_loss.${scenario} PROPERTIES TIMEOUT 300)
endforeach()
# The test of the test: without the game files' flushes, a state must break
# the promise that every file holds its old or its new content.
add_test(NAME reliability.power_loss.catches_a_rename_before_the_flush
  COMMAND ${QUELLAN_POWER_LOSS_COMMAND} fresh_install 2 1 --drop-game-flushes)
set_tests_properties(reliability.power_loss.catches_a_rename_before_the_flush PROPERTIES
  TIMEOUT 300 PASS_REGULAR_EXPRESSION "[1-9][0-9]* files hold neither their old nor their new content")
