# scripts/package's release keys: refused without keys or
# --unsigned-developer-build, handed on when given, and an unsigned Windows
# installer marked (when makensis is installed). It runs a copy of the
# script with stand-ins for what builds, so it builds nothing.
add_test(NAME package.release_keys
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package/release_keys_test.sh
    ${PROJECT_SOURCE_DIR} $<TARGET_FILE:quellan-site> ${CMAKE_COMMAND})
set_tests_properties(package.release_keys PROPERTIES TIMEOUT 120)
