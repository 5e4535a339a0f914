# Checks the built quellan-launcher.exe (EXE) with OBJDUMP: a GUI-subsystem
# program (no console window opens with it) that carries no resources (no
# icon, no application manifest: no .rsrc section).
execute_process(COMMAND ${OBJDUMP} -p -h ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${EXE}")
endif()
if(NOT dump MATCHES "\nSubsystem[ \t]+00000002[ \t]+\\(Windows GUI\\)")
  string(REGEX MATCH "\nSubsystem[^\n]*" subsystem "${dump}")
  message(FATAL_ERROR "${EXE} is not a Windows GUI program:${subsystem}")
endif()
if(dump MATCHES "[ \t]\\.rsrc[ \t]")
  message(FATAL_ERROR "${EXE} carries resources (a .rsrc section)")
endif()
