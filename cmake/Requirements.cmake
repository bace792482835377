# A part that was asked for is built or the configuration fails: each dependency is looked for
# quietly, and when it is missing the error names the Debian packages that bring it.

# vornel_require_package(<Package> DEBIAN <deb>... [FIND <find_package arguments>...])
# A macro, so that what the package's find module sets (Qt's variables among them) stays in the
# caller's scope.
macro(vornel_require_package package)
  cmake_parse_arguments(vornel_req "" "" "DEBIAN;FIND" ${ARGN})
  find_package(${package} QUIET ${vornel_req_FIND})
  if(NOT ${package}_FOUND)
    string(JOIN " " vornel_req_debs ${vornel_req_DEBIAN})
    string(JOIN " " vornel_req_what ${package} ${vornel_req_FIND})
    message(FATAL_ERROR "${vornel_req_what} not found. Install the Debian packages: ${vornel_req_debs} "
                        "(scripts/setup.sh installs everything), or switch off the part that needs it.")
  endif()
endmacro()

# vornel_require_program(<program> DEBIAN <deb>): a tool the tests run.
function(vornel_require_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEBIAN")
  find_program(VORNEL_PROGRAM_${program} ${program} PATHS /usr/sbin /sbin)
  if(NOT VORNEL_PROGRAM_${program})
    string(JOIN " " debs ${arg_DEBIAN})
    message(FATAL_ERROR "${program} not found; the tests need it. Install the Debian package: ${debs} "
                        "(scripts/setup.sh installs everything), or configure with -DVORNEL_BUILD_TESTS=OFF.")
  endif()
endfunction()

# vornel_require_pkg_config(<target> <module> DEBIAN <deb>...): a library found through its
# pkg-config file, as the imported target PkgConfig::<target>.
macro(vornel_require_pkg_config target module)
  cmake_parse_arguments(vornel_pc "" "" "DEBIAN" ${ARGN})
  find_package(PkgConfig QUIET)
  if(NOT PkgConfig_FOUND)
    message(FATAL_ERROR "pkg-config not found. Install the Debian package: pkg-config "
                        "(scripts/setup.sh installs everything).")
  endif()
  pkg_check_modules(${target} QUIET IMPORTED_TARGET ${module})
  if(NOT ${target}_FOUND)
    string(JOIN " " vornel_pc_debs ${vornel_pc_DEBIAN})
    message(FATAL_ERROR "${module} not found. Install the Debian packages: ${vornel_pc_debs} "
                        "(scripts/setup.sh installs everything), or switch off the part that needs it.")
  endif()
endmacro()
