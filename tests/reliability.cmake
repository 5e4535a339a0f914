# The reliability suite: hostile sites, disk and file-system faults, and the
# crash-consistency torture. reliability_tests itself is built from
# tests/reliability/*.cpp; its helper programs and script tests live here.
if(TARGET reliability_tests)
  target_link_libraries(reliability_tests PRIVATE ZLIB::ZLIB)
endif()
