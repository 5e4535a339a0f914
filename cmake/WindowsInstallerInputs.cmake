# What the Windows installer (packaging/windows/quellan.nsi, made by
# scripts/package windows) takes from this build, written at generate time
# to windows-installer-inputs.txt in the build folder, one "name=value" a
# line: the version, how many release keys the programs hold (0: an
# unsigned developer build, which the installer says it is), then the full
# path of each program it installs that this build makes. A program whose
# layer is not built here is left out, so the packaging script can say which
# one is missing.
set(installer_inputs "version=${PROJECT_VERSION}\nrelease_keys=${release_key_count}\n")
foreach(program quellan-launcher quellan-update)
  if(TARGET ${program})
    string(APPEND installer_inputs "${program}.exe=$<TARGET_FILE:${program}>\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-installer-inputs.txt CONTENT "${installer_inputs}")
