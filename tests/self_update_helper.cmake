# Programs the engine tests run as child processes: a stand-in launcher that
# updates itself ("old") and the launcher it is updated to ("new"), both from
# tests/self_update_helper/main.cpp; and quellan-update itself.
if(TARGET install_tests)
  foreach(role old new)
    add_executable(self_update_helper_${role} ${CMAKE_CURRENT_LIST_DIR}/self_update_helper/main.cpp)
    target_link_libraries(self_update_helper_${role} PRIVATE
      quellan_install quellan_warnings quellan_sanitizers)
    target_compile_definitions(self_update_helper_${role} PRIVATE HELPER_ROLE="${role}")
    set_target_properties(self_update_helper_${role} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  endforeach()
  add_dependencies(install_tests self_update_helper_old self_update_helper_new quellan-update)
endif()
