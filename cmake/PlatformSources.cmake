# A unit with a different form per platform keeps what both share in
# NAME.cpp and the rest in NAME_posix.cpp and NAME_windows.cpp; a globbed
# source list keeps only the forms of the platform being built for.
function(quellan_platform_sources list_var)
  set(sources ${${list_var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${list_var} ${sources} PARENT_SCOPE)
endfunction()
