# Sanitizers as an INTERFACE target, linked by our libraries, programs and tests.
add_library(quellan_sanitizers INTERFACE)
if(QUELLAN_SANITIZE)
  target_compile_options(quellan_sanitizers INTERFACE
    -fsanitize=${QUELLAN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(quellan_sanitizers INTERFACE -fsanitize=${QUELLAN_SANITIZE})
endif()
