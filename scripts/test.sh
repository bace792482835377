#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build (all tests), then the engine, platform,
# common and thread tests under AddressSanitizer + UndefinedBehaviorSanitizer, then the tests that
# drive a second thread under ThreadSanitizer, then the Windows builds: mingw64 (Vornel.dll,
# vornel.exe and the tests, run under Wine) and mingw32 (the library; its exports are checked as it
# is built). Every option and filter lives in CMakePresets.json. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

for preset in default asan-ubsan tsan mingw64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

cmake --preset mingw32
cmake --build --preset mingw32
