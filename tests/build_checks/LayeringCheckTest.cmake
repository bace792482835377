# The layering check itself, on small trees in a scratch folder: each case adds one file with one
# include to a tree that passes, runs Layering.cmake on it and expects it to pass or to fail with a
# given message. A check that cannot fail guards nothing; these are the ways round it.
#   cmake -DCHECK=<Layering.cmake> -DWORK_DIR=<scratch folder> -P LayeringCheckTest.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT CHECK OR NOT WORK_DIR)
  message(FATAL_ERROR "give -DCHECK=<Layering.cmake> -DWORK_DIR=<scratch folder>")
endif()

# A table in the real one's shape: the engine below, the drive table, two backends side by side
# with one exception between them, and the programs' side.
set(floors [=[
set(VORNEL_INCLUDE_ROOTS . app)
vornel_floor(engine-volume HOLDS engine/volume/ USES engine)
vornel_floor(engine HOLDS engine/ USES engine-volume)
vornel_floor(fatimage HOLDS platform/fatimage/ USES engine-volume)
vornel_floor(ntfs HOLDS platform/ntfs/ USES engine-volume)
vornel_floor(drive-table HOLDS platform/ USES fatimage ntfs engine-volume)
vornel_floor(common HOLDS common/)
vornel_floor(app HOLDS app/ USES common)
vornel_layering_exception(FROM platform/ntfs/ TO platform/fatimage/BlockDevice.h WHY "a debt")
]=])

# The tree every case starts from; it passes.
set(baseline
    "engine/volume/VolumeOps.h|"
    "engine/defrag/DefragModes.h|"
    "engine/defrag/Stage.cpp|#include \"engine/volume/VolumeOps.h\""
    "platform/DriveTable.h|#include \"engine/volume/VolumeOps.h\""
    "platform/fatimage/BlockDevice.h|"
    "platform/fatimage/FatVolume.h|#include \"platform/fatimage/BlockDevice.h\""
    "platform/ntfs/NtfsDevice.cpp|#include \"platform/fatimage/BlockDevice.h\""
    "common/Common.cpp|"
    "app/platform/ProgramDrives.h|"
    "app/widgets/Widget.cpp|"
    "../outside.h|")

# name | file written (or overwritten) | its one line | PASS, or a text the failure must hold
#   [| one more file first: file:<path>:<its line>, or link:<path>:<what the link points to>]
set(cases
    "baseline|engine/defrag/Stage.cpp|#include \"engine/volume/VolumeOps.h\"|PASS"
    "relative include inside the floor|engine/defrag/Stage.cpp|#include \"../volume/VolumeOps.h\"|PASS"
    "system header|engine/defrag/Stage.cpp|#include <vector>|PASS"
    "generated file not in the tree|app/widgets/Widget.cpp|#include \"Widget.moc\"|PASS"
    "app's own platform folder shadows the root one|app/Main.cpp|#include \"platform/ProgramDrives.h\"|PASS"
    "exception in use|platform/ntfs/NtfsMover.h|#include \"platform/fatimage/BlockDevice.h\"|PASS"
    "relative climb from the engine|engine/defrag/Stage.cpp|#include \"../../platform/DriveTable.h\"|engine/defrag/Stage.cpp (engine): #include \"../../platform/DriveTable.h\" is platform/DriveTable.h (drive-table)"
    "climb through a folder of the floor|engine/defrag/Stage.cpp|#include \"engine/volume/../../platform/DriveTable.h\"|is platform/DriveTable.h (drive-table)"
    "angle brackets through the include path|engine/defrag/Stage.cpp|#include <platform/DriveTable.h>|is platform/DriveTable.h (drive-table)"
    "spaces inside the directive|engine/defrag/Stage.cpp|  #  include   \"../../platform/DriveTable.h\"|is platform/DriveTable.h (drive-table)"
    "backend includes the drive table|platform/fatimage/FatVolume.h|#include \"platform/DriveTable.h\"|platform/fatimage/FatVolume.h (fatimage): #include \"platform/DriveTable.h\""
    "backend includes another beyond its exception|platform/ntfs/NtfsVolume.h|#include \"../fatimage/FatVolume.h\"|is platform/fatimage/FatVolume.h (fatimage)"
    "exception's reverse direction|platform/fatimage/FatVolume.h|#include \"platform/ntfs/../ntfs/NtfsDevice.cpp\"|(ntfs)"
    "program side reaches into the engine|common/Common.cpp|#include \"engine/defrag/DefragModes.h\"|common/Common.cpp (common): #include \"engine/defrag/DefragModes.h\""
    "program widget reaches the root platform|app/widgets/Widget.cpp|#include \"../../platform/DriveTable.h\"|is platform/DriveTable.h (drive-table)"
    "include that leaves the repository|engine/defrag/Stage.cpp|#include \"../../../outside.h\"|reaches outside the repository"
    "exception no longer needed|platform/ntfs/NtfsDevice.cpp||platform/ntfs/ -> platform/fatimage/BlockDevice.h is no longer needed"
    "folder link into another floor|engine/defrag/Stage.cpp|#include \"up/DriveTable.h\"|is platform/DriveTable.h (drive-table)|link:engine/defrag/up:../../platform"
    "file link to another floor's header|engine/defrag/Stage.cpp|#include \"Alias.h\"|is platform/DriveTable.h (drive-table)|link:engine/defrag/Alias.h:../../platform/DriveTable.h"
    "file of another name reached through an include|engine/defrag/Stage.cpp|#include \"Table.def\"|engine/defrag/Table.def (engine): #include \"../../platform/DriveTable.h\"|file:engine/defrag/Table.def:#include \"../../platform/DriveTable.h\""
    "include_next|engine/defrag/Stage.cpp|#include_next <platform/DriveTable.h>|is platform/DriveTable.h (drive-table)"
    "digraph for the hash|engine/defrag/Stage.cpp|%:include \"../../platform/DriveTable.h\"|is platform/DriveTable.h (drive-table)"
    "name from a macro|engine/defrag/Stage.cpp|#include TABLE_HEADER|'#include TABLE_HEADER' names no file the check can read")

function(write_tree folder entries)
  foreach(entry ${entries})
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${entry}" ${bar} -1 line)
    file(WRITE "${folder}/${path}" "${line}\n")
  endforeach()
endfunction()

set(failures)
set(index 0)
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 path)
  list(GET fields 2 line)
  list(GET fields 3 expected)
  set(extra "")
  list(LENGTH fields fieldCount)
  if(fieldCount GREATER 4)
    list(GET fields 4 extra)
  endif()
  math(EXPR index "${index} + 1")
  set(folder "${WORK_DIR}/case-${index}")
  file(REMOVE_RECURSE "${folder}")
  write_tree("${folder}/repo" "${baseline}")
  if(extra MATCHES "^file:([^:]+):(.*)$")
    file(WRITE "${folder}/repo/${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}\n")
  elseif(extra MATCHES "^link:([^:]+):(.*)$")
    file(CREATE_LINK "${CMAKE_MATCH_2}" "${folder}/repo/${CMAKE_MATCH_1}" SYMBOLIC)
  endif()
  file(WRITE "${folder}/repo/${path}" "${line}\n")
  file(WRITE "${folder}/Floors.cmake" "${floors}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${folder}/repo -DFLOORS=${folder}/Floors.cmake -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The message is wrapped by CMake; compare with the line breaks and indents folded.
  string(REGEX REPLACE "[ \n]+" " " folded "${output}")
  string(REGEX REPLACE "[ \n]+" " " expectedFolded "${expected}")
  if(expected STREQUAL "PASS")
    if(NOT result EQUAL 0)
      list(APPEND failures "${name}: expected to pass, failed with:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${name}: expected to fail with \"${expected}\", passed")
  else()
    string(FIND "${folded}" "${expectedFolded}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: failed without \"${expected}\":\n${output}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases count)
message(STATUS "the layering check answered all ${count} cases as expected")
