# quellan-site push into a real S3-protocol server on loopback (s3rver, which
# scripts/deps test installs under build/npm; skipped when it is missing,
# failed under CI), and its SigV4 signatures against botocore's (Debian's
# python3-botocore; skipped when it is missing, failed under CI).
set(QUELLAN_S3RVER "${PROJECT_SOURCE_DIR}/build/npm/node_modules/.bin/s3rver"
  CACHE FILEPATH "The s3rver program the push tests run")
add_test(NAME quellan_site.push
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/quellan_site_push.sh $<TARGET_FILE:quellan-site>
    $<TARGET_FILE:quellan-update> ${QUELLAN_S3RVER})
set_tests_properties(quellan_site.push PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
add_test(NAME quellan_site.push_sigv4
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/push_sigv4_check.sh $<TARGET_FILE:quellan-site>)
set_tests_properties(quellan_site.push_sigv4 PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
