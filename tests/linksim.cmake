# quellan-linksim: a player's line (round trip, rate, resets) between a
# client and a server on this machine, for the link tests and bench/compare.
add_executable(quellan-linksim
  ${CMAKE_CURRENT_LIST_DIR}/linksim/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksim/link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksim/relay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linksim/http_watch.cpp)
target_link_libraries(quellan-linksim PRIVATE Threads::Threads quellan_warnings quellan_sanitizers)

# The relay itself, then fresh installs through it, one row per reset rate.
# Labelled tsan too: the ThreadSanitizer stage runs them on its own builds of
# the programs (the relay's threads and quellan-update's download threads).
# Skipped (77) only when nginx cannot start.
add_test(NAME linksim.relay
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/linksim/relay_test.sh $<TARGET_FILE:quellan-linksim>)
set_tests_properties(linksim.relay PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77 LABELS "linksim;tsan")
foreach(row "clean 0" "reset_storm 50")
  separate_arguments(row)
  list(GET row 0 name)
  list(GET row 1 reset_every)
  add_test(NAME linksim.update.${name}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/linksim/update_over_link.sh
      $<TARGET_FILE:quellan-site> $<TARGET_FILE:quellan-update> $<TARGET_FILE:quellan-linksim> ${reset_every})
  set_tests_properties(linksim.update.${name} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS "linksim;tsan")
endforeach()
