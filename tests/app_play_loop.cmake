# The whole loop in the launcher's real window under Xvfb, driven with
# xdotool: install from a test site, "Play", then a failing site, "Retry".
# Screenshots stay in the build directory (play-loop/).
add_test(NAME app.play_loop
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window/play_loop_test.sh
    $<TARGET_FILE:quellan-launcher> $<TARGET_FILE:quellan-update> $<TARGET_FILE:make_test_site>
    $<TARGET_FILE:serve_test_site> ${CMAKE_CURRENT_BINARY_DIR}/play-loop)
set_tests_properties(app.play_loop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
