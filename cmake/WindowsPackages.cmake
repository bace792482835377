# The Windows packages of every Windows build of vornel (included by cmake/Packaging.cmake): the
# NSIS installer and the portable zip of the same files, the zip with the portable mark. Both in
# the build folder's packages/.
if(NOT TARGET vornel)
  return()
endif()
find_program(VORNEL_MAKENSIS makensis)
if(NOT VORNEL_MAKENSIS)
  message(FATAL_ERROR "makensis not found; the Windows installer is made with it. Install the Debian package: nsis "
                      "(scripts/setup.sh installs everything).")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(vornel_windows_arch x64)
  set(vornel_nsis_target amd64-unicode)
else()
  set(vornel_windows_arch x86)
  set(vornel_nsis_target x86-unicode)
endif()
set(vornel_packages ${CMAKE_BINARY_DIR}/packages)
set(vornel_staging ${CMAKE_BINARY_DIR}/packaging/vornel-${PROJECT_VERSION}-windows-${vornel_windows_arch})
# Also read by the installer's test (tests/wine/).
set(VORNEL_WINDOWS_INSTALLER ${vornel_packages}/vornel-${PROJECT_VERSION}-windows-${vornel_windows_arch}-setup.exe)
set(vornel_zip ${vornel_packages}/vornel-${PROJECT_VERSION}-windows-${vornel_windows_arch}-portable.zip)

# Windows' own text tools want CR LF line ends.
set(vornel_texts)
foreach(text README.md:README.txt packaging/COPYRIGHT.txt:LICENSE.txt packaging/vornel-portable.txt:vornel-portable.txt)
  string(REPLACE ":" ";" pair ${text})
  list(GET pair 0 from)
  list(GET pair 1 to)
  configure_file(${CMAKE_SOURCE_DIR}/${from} ${vornel_staging}/${to} @ONLY NEWLINE_STYLE CRLF)
  list(APPEND vornel_texts ${vornel_staging}/${to})
endforeach()

add_custom_command(
  OUTPUT ${VORNEL_WINDOWS_INSTALLER} ${vornel_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vornel_packages}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vornel> $<TARGET_FILE:Vornel> ${vornel_staging}
  # The copies lose their debugging information; the build's own programs keep it.
  COMMAND ${CMAKE_STRIP} --strip-debug ${vornel_staging}/$<TARGET_FILE_NAME:vornel>
          ${vornel_staging}/$<TARGET_FILE_NAME:Vornel>
  COMMAND ${VORNEL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DTARGET=${vornel_nsis_target} -DSOURCE=${vornel_staging}
          -DOUTFILE=${VORNEL_WINDOWS_INSTALLER} ${CMAKE_SOURCE_DIR}/packaging/windows/vornel.nsi
  COMMAND ${CMAKE_COMMAND} -E rm -f ${vornel_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${vornel_zip} --format=zip -- vornel-${PROJECT_VERSION}-windows-${vornel_windows_arch}
  DEPENDS vornel Vornel ${vornel_texts} ${CMAKE_SOURCE_DIR}/packaging/windows/vornel.nsi
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
  COMMENT "Windows installer and portable zip"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${VORNEL_WINDOWS_INSTALLER} ${vornel_zip})
