# Checks one layer with the compiler, using that layer's include folders:
# every header of its own folder and one header of each folder it sees
# compile; one header of each folder it must not see is not found.
#   cmake -DCOMPILER=... -DINCLUDES=dir;dir -DDEFINITIONS=A;B=1
#         -DSOURCE_DIR=... -DLAYER=catalogue -DSEES=platform
#         -DREFUSES=components;mainwindow -DUNCHECKED=reason -DWORK=dir
#         -P CheckIncludes.cmake
if(UNCHECKED)
  message(FATAL_ERROR "The layers cannot be checked in this build folder: ${UNCHECKED}. "
    "Build where symbolic links can be made to check them.")
endif()

set(flags -std=c++17 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
foreach(definition IN LISTS DEFINITIONS)
  list(APPEND flags -D${definition})
endforeach()
file(MAKE_DIRECTORY ${WORK})

# The headers of a folder as includes name them ("platform/Forms.h").
function(headers_of folder out)
  file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h)
  if(NOT headers)
    message(FATAL_ERROR "${folder}/ has no header to check the layer ${LAYER} with")
  endif()
  list(SORT headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# compile(<name> <header>...): one source including the headers.
function(compile name)
  set(source ${WORK}/${name}.cpp)
  set(text "")
  foreach(header IN LISTS ARGN)
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(WRITE ${source} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(result ${result} PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

headers_of(${LAYER} own)
set(seen ${own})
foreach(folder IN LISTS SEES)
  headers_of(${folder} headers)
  list(GET headers 0 first)
  list(APPEND seen ${first})
endforeach()
compile(sees ${seen})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The layer ${LAYER} (seeing ${LAYER} ${SEES}) does not compile its own headers "
    "and those it may use:\n${errors}")
endif()
list(LENGTH own count)
message(STATUS "${LAYER}: its ${count} headers compile, seeing ${LAYER} ${SEES}")

set(failures "")
foreach(folder IN LISTS REFUSES)
  headers_of(${folder} headers)
  list(GET headers 0 header)
  compile(refuses_${folder} ${header})
  if(result EQUAL 0)
    string(APPEND failures "${header} is found from ${LAYER}, which must not see ${folder}/\n")
  elseif(NOT errors MATCHES "${header}: No such file or directory")
    # Refused for the right reason: not found, not some other error.
    string(APPEND failures "${header} failed from ${LAYER} for another reason than not being found:\n${errors}\n")
  else()
    message(STATUS "${LAYER}: ${header} is not found")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
