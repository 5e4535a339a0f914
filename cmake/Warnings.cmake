# Warnings as an INTERFACE target: linked by our own targets only, so third-party
# code (BLAKE3, ImGui headers) never fails a -Werror build. -Wnull-dereference
# is left out: GCC 12 reports false positives inside libstdc++ strings at -O3.
add_library(quellan_warnings INTERFACE)
target_compile_options(quellan_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough>)
if(QUELLAN_WERROR)
  target_compile_options(quellan_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
