# The build settings' configure checks: configures of this source tree (never
# built), for the release keys and floor with keys quellan-site keygen makes,
# and for self-update. They use Ninja, found beside this build or on the PATH.
if(CMAKE_GENERATOR MATCHES "Ninja")
  set(release_keys_ninja ${CMAKE_MAKE_PROGRAM})
else()
  find_program(release_keys_ninja NAMES ninja ninja-build)
endif()
if(release_keys_ninja)
  add_test(NAME build_settings.release_keys
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build_settings/release_keys.sh
      ${PROJECT_SOURCE_DIR} $<TARGET_FILE:quellan-site> ${CMAKE_COMMAND} ${release_keys_ninja}
      ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  set_tests_properties(build_settings.release_keys PROPERTIES TIMEOUT 300)
  add_test(NAME build_settings.self_update
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build_settings/self_update.sh
      ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND} ${release_keys_ninja}
      ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  set_tests_properties(build_settings.self_update PROPERTIES TIMEOUT 300)
endif()
