# Fails when the program imports an ANSI ("...A") function of Windows that
# the runtime alone does not bring: such a call replaces every character of
# a name outside the ANSI code page with "?".
#   cmake -DOBJDUMP=... -DPROGRAM=dorvane.exe -DBASELINE=runtimeonly.exe -P CheckAnsiImports.cmake
function(ansi_imports exe out)
  execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${exe}")
  endif()
  # Import lines hold a hint, an ordinal and a name; a name ending in a
  # small letter or digit and a capital A is an ANSI form (CreateFileA,
  # GetMenuStringA).
  string(REPLACE ";" "," dump "${dump}")
  string(REPLACE "\n" ";" lines "${dump}")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([A-Za-z_0-9]*[a-z0-9]A)[ \t]*$")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

ansi_imports(${PROGRAM} program)
ansi_imports(${BASELINE} runtime)
if(NOT runtime)
  message(FATAL_ERROR "the baseline shows no runtime imports: the check reads nothing")
endif()
set(own ${program})
if(own)
  list(REMOVE_ITEM own ${runtime})
endif()
if(own)
  list(JOIN own ", " listed)
  message(FATAL_ERROR "ANSI imports in ${PROGRAM}: ${listed}")
endif()
list(LENGTH program count)
message(STATUS "no ANSI import of the program's own (${count} of the runtime's)")
