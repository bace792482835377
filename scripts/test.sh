#!/usr/bin/env bash
# Sets up, builds and runs every test: the default build (all tests), then the engine and platform
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, then the concurrency tests under
# ThreadSanitizer. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
cmake --preset default -DVORNEL_WERROR=ON -DVORNEL_BUILD_TESTS=ON -DVORNEL_BUILD_BENCH=ON -DVORNEL_BUILD_APP=ON
cmake --build --preset default -j "$jobs"
ctest --preset default

cmake --preset asan-ubsan -DVORNEL_WERROR=ON -DVORNEL_BUILD_TESTS=ON -DVORNEL_BUILD_APP=OFF
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -L 'engine|platform|common'

cmake --preset tsan -DVORNEL_WERROR=ON -DVORNEL_BUILD_TESTS=ON -DVORNEL_BUILD_APP=ON
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -R 'Concurrency|Thread'
