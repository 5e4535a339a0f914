# quellan-site chunks and hash: their output lines, exit statuses and messages.
add_test(NAME quellan_site.chunks_and_hash
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tools/quellan_site_chunking.sh $<TARGET_FILE:quellan-site>)
