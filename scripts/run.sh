#!/usr/bin/env bash
# Sets up, builds and runs the main job: the desktop program on the demo volumes (FAT at C:, NTFS
# at N:, exFAT at X: where a loop device and FUSE are available) where there is a display, the command-line program's analysis and depth pass of C: where
# there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
# Whether the desktop program is part of this build, as configured (configuring fails when it was
# asked for and Qt is missing).
app_built=0
if grep -qx 'VORNEL_BUILD_APP:BOOL=ON' build/default/CMakeCache.txt; then app_built=1; fi
# Only the programs: the tests and benchmarks are built by scripts/test.sh.
targets=(vornel)
if [ "$app_built" -eq 1 ]; then targets+=(Pro_MOXA); fi
cmake --build --preset default --target "${targets[@]}"

bin=build/default/bin
mkdir -p "$bin/drives"
if [ ! -f "$bin/drives/C.img" ]; then
  bash scripts/make-demo-volume.sh "$bin/drives/C.img"
fi
# The NTFS demo beside it (setup.sh installed ntfs-3g, whose tools make it).
if [ ! -f "$bin/drives/N.img" ]; then
  bash scripts/make-ntfs-demo-volume.sh "$bin/drives/N.img"
fi
# The exFAT demo is written through a FUSE mount over a loop device; without them it is skipped,
# and the script's message says why.
if [ ! -f "$bin/drives/X.img" ]; then
  status=0
  bash scripts/make-exfat-demo-volume.sh "$bin/drives/X.img" || status=$?
  if [ "$status" -eq 3 ]; then
    echo "run: the exFAT demo volume X: was skipped (see above)" >&2
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "$app_built" -eq 1 ]; then
  exec "$bin/Pro_MOXA"
fi
exec "$bin/vornel" defrag --mode depth --map C:
