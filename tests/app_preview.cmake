# quellan-preview: the launcher window showing a status named on its command
# line, for screenshots and the window test. A test program, never installed.
add_executable(quellan-preview ${CMAKE_CURRENT_SOURCE_DIR}/preview/preview_main.cpp)
target_link_libraries(quellan-preview PRIVATE quellan_app quellan_warnings quellan_sanitizers)
