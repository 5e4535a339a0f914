# The release loop through Debian's nginx and docs/nginx-site.conf: publish,
# install with quellan-update, change, update (only the new chunks), gc,
# verify. Skipped only when nginx cannot start.
add_test(NAME release_loop.nginx
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/update_through_nginx.sh
    $<TARGET_FILE:quellan-site> $<TARGET_FILE:quellan-update> ${PROJECT_SOURCE_DIR}/docs/nginx-site.conf)
set_tests_properties(release_loop.nginx PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
