# What an installed copy is made of, and the packages made from it: the Debian package (CPack's
# DEB generator, `cpack` in the build folder) off Windows, the NSIS installer and the portable zip
# (target `windows_packages`, part of every Windows build) on Windows. scripts/package.sh gathers
# them in build/packages/.
#
# Installed programs keep their files in the user's folders because the portable mark
# (packaging/vornel-portable.txt, copied into the build's output folder) is never installed; only
# the portable zip carries it.

# The changelog's newest entry is the release: its version must be the project's, and its date
# is the AppStream release's.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog vornel_changelog_head LIMIT_COUNT 1)
if(NOT vornel_changelog_head MATCHES "^vornel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog must begin with an entry for ${PROJECT_VERSION} "
                      "(project(VERSION) in CMakeLists.txt), not: ${vornel_changelog_head}")
endif()
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog vornel_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT vornel_changelog_trailer MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/debian/changelog: no date in its first trailer line: ${vornel_changelog_trailer}")
endif()
set(vornel_day ${CMAKE_MATCH_1})
set(vornel_year ${CMAKE_MATCH_3})
set(vornel_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND vornel_months ${CMAKE_MATCH_2} vornel_month)
math(EXPR vornel_month "${vornel_month} + 1" OUTPUT_FORMAT DECIMAL)
string(LENGTH "${vornel_day}" vornel_day_length)
if(vornel_day_length EQUAL 1)
  set(vornel_day 0${vornel_day})
endif()
if(vornel_month LESS 10)
  set(vornel_month 0${vornel_month})
endif()
set(VORNEL_RELEASE_DATE ${vornel_year}-${vornel_month}-${vornel_day})

if(WIN32)
  include(WindowsPackages)
  return()
endif()

if(NOT VORNEL_BUILD_CLI OR NOT VORNEL_BUILD_APP)
  return()  # the package holds both programs
endif()

# The manual pages are made from the programs' own --help and --version, so they follow the options.
find_program(VORNEL_HELP2MAN help2man)
if(NOT VORNEL_HELP2MAN)
  message(FATAL_ERROR "help2man not found; the manual pages are made with it. Install the Debian package: help2man "
                      "(scripts/setup.sh installs everything).")
endif()
set(vornel_man_folder ${CMAKE_BINARY_DIR}/man)
set(vornel_manual_pages)
foreach(program vornel Pro_MOXA)
  if(program STREQUAL "vornel")
    set(summary "analyse and defragment FAT, exFAT and NTFS volumes from the command line")
  else()
    set(summary "analyse and defragment FAT, exFAT and NTFS volumes (desktop program)")
  endif()
  set(page ${vornel_man_folder}/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${vornel_man_folder}
                     COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${VORNEL_HELP2MAN} --no-info
                             --section 1 --name ${summary} --output ${page} $<TARGET_FILE:${program}>
                     COMMAND gzip -9nf ${page}
                     DEPENDS ${program}
                     COMMENT "Manual page ${program}(1)"
                     VERBATIM)
  list(APPEND vornel_manual_pages ${page}.gz)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${vornel_manual_pages})

set(VORNEL_APP_ID org.velmora.ProMoxa)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/${VORNEL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${VORNEL_APP_ID}.metainfo.xml @ONLY)
# Debian's changelog of a native package lies compressed beside the copyright file.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > changelog.gz
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS vornel Pro_MOXA RUNTIME DESTINATION bin)
install(TARGETS Vornel LIBRARY DESTINATION lib/vornel NAMELINK_SKIP)
install(FILES ${vornel_manual_pages} DESTINATION share/man/man1)
install(FILES packaging/linux/${VORNEL_APP_ID}.desktop DESTINATION share/applications)
install(FILES packaging/linux/${VORNEL_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VORNEL_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES packaging/COPYRIGHT.txt DESTINATION share/doc/vornel RENAME copyright)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/vornel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vornel developers <vornel@velmora.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary line is the project's DESCRIPTION.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Vornel library analyses FAT12/16/32, exFAT and NTFS volumes in image files
or on unmounted devices and defragments them with moves that keep every file
intact through an interruption. This package holds the library, the
command-line program vornel and the desktop program Pro_MOXA (Qt 6).")
# The shared libraries' packages, worked out by dpkg-shlibdeps, and what it cannot see: Qt loads
# its platform plugins at run time, and without them the desktop program cannot start.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The desktop program's Chinese words need a CJK font, and Qt's own buttons speak Chinese with
# Qt's translations; without them it still runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
