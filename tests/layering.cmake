# Includes follow the layers and no two units include each other (driver:
# layering/check_includes.cmake); the driver itself is tried on small trees
# that break each rule.
add_test(NAME layering.includes
  COMMAND ${CMAKE_COMMAND}
    -DROOT=${PROJECT_SOURCE_DIR}
    -DKNOWN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/layering/known_violations.txt
    -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_includes.cmake)
add_test(NAME layering.check_finds_each_violation
  COMMAND ${CMAKE_COMMAND}
    -DCHECK=${CMAKE_CURRENT_SOURCE_DIR}/layering/check_includes.cmake
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layering_check
    -P ${CMAKE_CURRENT_SOURCE_DIR}/layering/check_includes_test.cmake)
