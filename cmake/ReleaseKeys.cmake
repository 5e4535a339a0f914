# The checks of QUELLAN_RELEASE_KEYS, the studio's public keys as
# `quellan-site keygen` prints them: at most two, each exactly what the
# launcher reads. The configure includes this file; scripts/package runs it
# alone, so that keys it was given are refused before anything is built:
#   cmake -DQUELLAN_RELEASE_KEYS="ed25519:…;ed25519:…" -P cmake/ReleaseKeys.cmake
function(quellan_check_release_keys keys)
  list(LENGTH keys count)
  if(count GREATER 2)
    message(FATAL_ERROR "QUELLAN_RELEASE_KEYS holds at most two keys (the current one and its successor)")
  endif()
  # 32 bytes in base64 are 43 characters, the last with its two low bits
  # clear, then one "=".
  foreach(key IN LISTS keys)
    string(LENGTH "${key}" key_length)
    if(NOT key_length EQUAL 52 OR NOT key MATCHES "^ed25519:[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "QUELLAN_RELEASE_KEYS: ${key} is not a public key as quellan-site keygen prints it")
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quellan_check_release_keys("${QUELLAN_RELEASE_KEYS}")
endif()
