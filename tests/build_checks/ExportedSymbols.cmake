# Every dynamic symbol the shared library defines is one of the C functions its public header
# declares, and every one of those is defined.
#   cmake -DLIBRARY=<libVornel.so> -DHEADER=<Vornel.h> -DNM=<nm> -P ExportedSymbols.cmake
file(READ "${HEADER}" header)
string(REGEX MATCHALL "VORNEL_API[^;(]*[ *]((E_fun_|VornelDrive_)[A-Za-z0-9_]+)\\(" declarations "${header}")
set(declared)
foreach(declaration ${declarations})
  string(REGEX REPLACE ".*[ *]((E_fun_|VornelDrive_)[A-Za-z0-9_]+)\\($" "\\1" name "${declaration}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(defined)
foreach(line ${lines})
  # "<address> <type> <name>", any type; versioned names lose their "@..." part.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND defined ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT defined)

if(NOT declared STREQUAL defined)
  set(extra ${defined})
  list(REMOVE_ITEM extra ${declared})
  set(missing ${declared})
  list(REMOVE_ITEM missing ${defined})
  message(FATAL_ERROR "exported symbols differ from the header.\n  defined but not declared: ${extra}\n"
                      "  declared but not defined: ${missing}")
endif()
list(LENGTH defined count)
message(STATUS "${count} exported functions, all declared in the header")
