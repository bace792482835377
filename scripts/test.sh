#!/usr/bin/env bash
# Sets up, checks that every source is formatted by .clang-format (scripts/check-format.sh), then
# builds and runs every test: the default build (all tests), then the engine, platform,
# common and thread tests under AddressSanitizer + UndefinedBehaviorSanitizer, then the tests that
# drive a second thread under ThreadSanitizer (each sanitizer build builds only those tests'
# programs: the tests_<label> targets its build preset names), then the Windows builds: mingw64 (Vornel.dll,
# vornel.exe, the tests and the Windows installer, run under Wine) and mingw32 (the library; its
# exports are checked as it is built). Every option and filter lives in CMakePresets.json. Last, the
# packages of the default and mingw64 builds are gathered in build/packages/ and the Debian package
# is checked (lintian, the desktop entry's and AppStream file's validators, the unpacked programs).
# Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check-format.sh

for preset in default asan-ubsan tsan mingw64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

cmake --preset mingw32
cmake --build --preset mingw32

bash scripts/package.sh --built
version=$(sed -n 's/^project(Vornel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash tests/packaging/check-debian-package.sh "build/packages/vornel_${version}_$(dpkg --print-architecture).deb" "$version"
