# Cross-compiling for Windows with Debian's MinGW-w64 compilers (the posix thread model, which
# std::thread and std::mutex need). The file that includes this one sets VORNEL_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)

find_program(VORNEL_MINGW_CXX ${VORNEL_MINGW_TRIPLE}-g++-posix)
find_program(VORNEL_MINGW_CC ${VORNEL_MINGW_TRIPLE}-gcc-posix)
if(NOT VORNEL_MINGW_CXX OR NOT VORNEL_MINGW_CC)
  string(REPLACE "_" "-" vornel_mingw_deb ${VORNEL_MINGW_TRIPLE})
  string(REPLACE "-w64-mingw32" "" vornel_mingw_deb ${vornel_mingw_deb})
  message(FATAL_ERROR "${VORNEL_MINGW_TRIPLE}-g++-posix not found. Install the Debian package: "
                      "g++-mingw-w64-${vornel_mingw_deb}-posix (scripts/setup.sh installs everything).")
endif()
set(CMAKE_C_COMPILER ${VORNEL_MINGW_CC})
set(CMAKE_CXX_COMPILER ${VORNEL_MINGW_CXX})
set(CMAKE_RC_COMPILER ${VORNEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORNEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread go into each program and library, so that a copy of
# Vornel.dll and vornel.exe runs on any Windows without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
