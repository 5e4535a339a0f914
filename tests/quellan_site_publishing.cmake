# quellan-site publish, verify, gc (and gc meeting links), serve, diff, the
# release history and the release signatures from outside, and the nginx
# configuration in docs/ serving a published site (skipped without nginx).
foreach(script publish verify_gc gc_links serve signing releases diff)
  add_test(NAME quellan_site.${script}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/quellan_site_${script}.sh $<TARGET_FILE:quellan-site>)
  set_tests_properties(quellan_site.${script} PROPERTIES TIMEOUT 300)
endforeach()
# promote and the README's release workflow, installed with quellan-update;
# the command line's help, JSON outputs and key handling.
add_test(NAME quellan_site.promote
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/quellan_site_promote.sh $<TARGET_FILE:quellan-site>
    $<TARGET_FILE:quellan-update>)
set_tests_properties(quellan_site.promote PROPERTIES TIMEOUT 300)
add_test(NAME quellan_site.command_line
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/quellan_site_command_line.sh $<TARGET_FILE:quellan-site>)
set_tests_properties(quellan_site.command_line PROPERTIES TIMEOUT 300)
add_test(NAME quellan_site.nginx
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/quellan_site_nginx.sh $<TARGET_FILE:quellan-site>
    ${PROJECT_SOURCE_DIR}/docs/nginx-site.conf)
set_tests_properties(quellan_site.nginx PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
# --help and --version of both tools, and the launcher's --version, against
# the project's version and whether this build has release keys.
if(QUELLAN_RELEASE_KEYS)
  set(release_keys_state signed)
else()
  set(release_keys_state unsigned)
endif()
add_test(NAME tools.help_version
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/help_version.sh $<TARGET_FILE:quellan-site>
    $<TARGET_FILE:quellan-update> $<TARGET_FILE:quellan-launcher> ${PROJECT_VERSION} ${release_keys_state})
set_tests_properties(tools.help_version PROPERTIES TIMEOUT 180)
