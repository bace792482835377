# The engine reaches the system only through its own operations interface: no file under engine/
# includes anything of the backends, the program-side layer or the programs.
#   cmake -DSOURCE_DIR=<repository> -P EngineLayering.cmake
file(GLOB_RECURSE sources "${SOURCE_DIR}/engine/*.h" "${SOURCE_DIR}/engine/*.cpp")
set(offences)
foreach(source ${sources})
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](platform|common|tools|app)/")
  foreach(line ${includes})
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    list(APPEND offences "${relative}: ${line}")
  endforeach()
endforeach()
if(offences)
  string(REPLACE ";" "\n  " offences "${offences}")
  message(FATAL_ERROR "engine files include code above or beside the engine:\n  ${offences}")
endif()
list(LENGTH sources count)
message(STATUS "${count} engine files include nothing outside engine/")
