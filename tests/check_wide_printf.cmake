cmake_minimum_required(VERSION 3.25)
# Fails when our sources call the wide printf/scanf functions whose "%s" takes a narrow string
# under this toolchain's C99 stdio. Use XString::Format, FormatString or _snwprintf instead.
file(GLOB_RECURSE files RELATIVE ${TOP}
  ${TOP}/common/*.cpp ${TOP}/common/*.h ${TOP}/image/*.cpp ${TOP}/image/*.h
  ${TOP}/script/*.cpp ${TOP}/script/*.h ${TOP}/skin/*.cpp ${TOP}/skin/*.h
  ${TOP}/launcher/*.cpp ${TOP}/launcher/*.h ${TOP}/setup/*.cpp ${TOP}/setup/*.h
  ${TOP}/tests/*.cpp ${TOP}/tests/*.h)
set(bad "")
foreach(f IN LISTS files)
  file(STRINGS ${TOP}/${f} lines REGEX "(^|[^_a-zA-Z0-9])(v?swprintf|v?wprintf|v?fwprintf|v?swscanf|v?wscanf|v?fwscanf)[ \t]*\\(")
  foreach(l IN LISTS lines)
    string(APPEND bad "${f}: ${l}\n")
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "C99 wide printf/scanf calls (\"%s\" would read a narrow string):\n${bad}")
endif()
message(STATUS "no C99 wide printf/scanf calls")
