# quellan-site check-manifest: output and exit status for good and bad
# manifests and for bad arguments (driver: tools/check_manifest.cmake).
add_test(NAME quellan_site.check_manifest
  COMMAND ${CMAKE_COMMAND}
    -DTOOL=$<TARGET_FILE:quellan-site>
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/quellan_site_check_manifest
    -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_manifest.cmake)
