# Runs `quellan-site check-manifest` over documents written here and checks
# its standard output, standard error and exit status.
# Usage: cmake -DTOOL=path/to/quellan-site -DWORK=scratch-dir -P check_manifest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(failures 0)
# expect(NAME RC STDOUT STDERR_PATTERN ARGS...): STDERR_PATTERN is a regex
# ("^$" for nothing).
function(expect name rc out err_pattern)
  execute_process(COMMAND "${TOOL}" ${ARGN}
    RESULT_VARIABLE got_rc OUTPUT_VARIABLE got_out ERROR_VARIABLE got_err)
  if(NOT got_rc STREQUAL rc OR NOT got_out STREQUAL out OR NOT got_err MATCHES "${err_pattern}")
    message(SEND_ERROR "${name}: got exit ${got_rc}, stdout [${got_out}], stderr [${got_err}]; "
                       "wanted exit ${rc}, stdout [${out}], stderr matching [${err_pattern}]")
  endif()
endfunction()

function(document name content)
  file(WRITE "${WORK}/${name}" "${content}")
endfunction()

document(good.json [=[{"version":"1","launcher":{"path":"quellan","hash":"ab","size":1,"executable":true,"chunks":[["ab",1]]},"game":[],"executable":"game"}
]=])
document(duplicate.json [=[{"version":"1","version":"1"}]=])
document(two_lines.json "{\n\"version\":5}")
document(empty.json "")

expect(good 0 "ok\n" "^$" check-manifest "${WORK}/good.json")
expect(duplicate 1 "duplicate field `version` at line 1 column 24\n" "^$"
       check-manifest "${WORK}/duplicate.json")
expect(two_lines 1 "invalid type: integer `5`, expected a string at line 2 column 11\n" "^$"
       check-manifest "${WORK}/two_lines.json")
expect(empty 1 "EOF while parsing a value at line 1 column 0\n" "^$"
       check-manifest "${WORK}/empty.json")
expect(missing_file 1 "" "No such file or directory \\(os error 2\\)\n$"
       check-manifest "${WORK}/absent.json")
expect(directory 1 "" "Is a directory \\(os error 21\\)\n$" check-manifest "${WORK}")
expect(no_file 2 "" "^usage: quellan-site check-manifest FILE\n$" check-manifest)
expect(two_files 2 "" "^usage: quellan-site check-manifest FILE\n$"
       check-manifest "${WORK}/good.json" "${WORK}/good.json")
