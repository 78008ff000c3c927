# Fails unless the program's header says it may use the whole address space
# a 32-bit process can have on 64-bit Windows (large-address aware: 4 GB,
# not 2) and that it needs no compatibility shims under Terminal Services,
# as Windows' own programs say.
#   cmake -DPROGRAM=dorvane.exe -P CheckExeHeader.cmake
file(READ "${PROGRAM}" head LIMIT 4096 HEX)
# The little-endian number of `size` bytes at byte `offset`.
function(read_le offset size out)
  set(value 0)
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last})
    math(EXPR at "(${offset} + ${last} - ${i}) * 2")
    string(SUBSTRING "${head}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_le(0 2 mz)
if(NOT mz EQUAL 0x5A4D)
  message(FATAL_ERROR "${PROGRAM} is not a Windows program")
endif()
read_le(60 4 pe)
read_le(${pe} 4 signature)
if(NOT signature EQUAL 0x4550)
  message(FATAL_ERROR "${PROGRAM} has no PE header")
endif()
math(EXPR characteristicsAt "${pe} + 22")
math(EXPR dllCharacteristicsAt "${pe} + 24 + 70")
read_le(${characteristicsAt} 2 characteristics)
read_le(${dllCharacteristicsAt} 2 dllCharacteristics)
math(EXPR largeAddressAware "${characteristics} & 0x20")
math(EXPR terminalServerAware "${dllCharacteristics} & 0x8000")
if(NOT largeAddressAware)
  message(FATAL_ERROR "${PROGRAM} is not large-address aware (characteristics ${characteristics})")
endif()
if(NOT terminalServerAware)
  message(FATAL_ERROR
    "${PROGRAM} is not terminal-server aware (DLL characteristics ${dllCharacteristics})")
endif()
message(STATUS "${PROGRAM}: large-address aware, terminal-server aware")
