# quellan_embed(TARGET SYMBOL FILE): links FILE's bytes into TARGET as
#   extern "C" const unsigned char SYMBOL[]; extern "C" const unsigned char SYMBOL_end[];
# The bytes are pulled in by the assembler's .incbin at build time, so the
# program never opens FILE at run time.
function(quellan_embed target symbol file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "quellan_embed: ${file} does not exist (run scripts/deps)")
  endif()
  set(QUELLAN_EMBED_SYMBOL "${symbol}")
  set(QUELLAN_EMBED_FILE "${file}")
  # ELF marks the stack non-executable with a note; COFF (Windows) has no such
  # note, and its read-only data section is .rdata (x86-64 symbols there carry
  # no leading underscore).
  if(WIN32)
    set(QUELLAN_EMBED_SECTION [[.section .rdata,"dr"]])
    set(QUELLAN_EMBED_TRAILER "")
  else()
    set(QUELLAN_EMBED_SECTION ".section .rodata")
    set(QUELLAN_EMBED_TRAILER [[    .section .note.GNU-stack,"",@progbits]])
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/embed.S.in" "${out}" @ONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
