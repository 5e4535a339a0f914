# Test programs, never installed: make_test_site publishes a folder of game
# files as a site, serve_test_site serves a site folder over HTTP. Used by the
# play-loop window test and by scripts/screenshots.
foreach(tool make_test_site serve_test_site)
  add_executable(${tool} ${CMAKE_CURRENT_SOURCE_DIR}/tools/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE quellan_test_support quellan_warnings quellan_sanitizers)
endforeach()
