# Compiles one include line with the include folders of one layer and checks
# that it builds or fails as the layering says.
#   cmake -DCOMPILER=... -DINCLUDES=dir;dir -DHEADER=platform/Forms.h
#         -DEXPECT=builds|refused -DWORK=dir -P CheckIncludes.cmake
file(MAKE_DIRECTORY ${WORK})
string(MAKE_C_IDENTIFIER ${HEADER} name)
set(source ${WORK}/${name}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
set(flags -std=c++17 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(EXPECT STREQUAL "builds" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} should build here:\n${errors}")
endif()
if(EXPECT STREQUAL "refused")
  if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should not be found from this layer")
  endif()
  # Refused for the right reason: not found, not some other error.
  if(NOT errors MATCHES "No such file or directory")
    message(FATAL_ERROR "${HEADER} failed for another reason:\n${errors}")
  endif()
endif()
message(STATUS "${HEADER}: ${EXPECT}")
