# The launcher's real window, under an Xvfb the test starts on a free display.
# Screenshots stay in the build directory (window-screenshots/).
add_test(NAME app.window
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.sh
    $<TARGET_FILE:quellan-launcher> $<TARGET_FILE:quellan-preview>
    ${CMAKE_CURRENT_BINARY_DIR}/window-screenshots)
set_tests_properties(app.window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

add_test(NAME app.no_display
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window/no_display_test.sh
    $<TARGET_FILE:quellan-launcher>)
