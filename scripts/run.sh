#!/usr/bin/env bash
# Sets up, builds and runs the main job: the desktop program on the demo volume where there is a
# display, the command-line program's analysis and depth pass where there is none.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
# Only the programs: the test and benchmark settings of this build folder stay as scripts/test.sh left them.
targets=(vornel)
if cmake --build --preset default --target help | grep -q '^Pro_MOXA:'; then targets+=(Pro_MOXA); fi
cmake --build --preset default -j "$(nproc)" --target "${targets[@]}"

bin=build/default/bin
mkdir -p "$bin/drives"
if [ ! -f "$bin/drives/C.img" ]; then
  bash scripts/make-demo-volume.sh "$bin/drives/C.img"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/Pro_MOXA" ]; then
  exec "$bin/Pro_MOXA"
fi
exec "$bin/vornel" defrag --mode depth --map C:
