#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build (all tests), then the engine, platform,
# common and thread tests under AddressSanitizer + UndefinedBehaviorSanitizer, then the tests that
# drive a second thread under ThreadSanitizer. Every option and filter lives in CMakePresets.json.
# Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

for preset in default asan-ubsan tsan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
