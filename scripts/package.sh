#!/usr/bin/env bash
# Builds the release programs and leaves their packages in build/packages/: the Debian package
# (vornel_VERSION_amd64.deb), the Windows installer (vornel-VERSION-windows-x64-setup.exe) and the
# portable zip of the same files (vornel-VERSION-windows-x64-portable.zip).
#
#   scripts/package.sh           sets up, builds the presets `package` and `package-mingw64` (the
#                                programs alone) and packages them
#   scripts/package.sh --built   packages the `default` and `mingw64` builds as they stand (the test
#                                command, which has built them already)
set -euo pipefail
cd "$(dirname "$0")/.."

linux=build/package windows=build/package-mingw64
if [ "${1:-}" = --built ]; then
  linux=build/default windows=build/mingw64
else
  bash scripts/setup.sh
  for preset in package package-mingw64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
  done
fi

out=build/packages
rm -rf "$out" "$linux/packages"/*.deb
mkdir -p "$out"
# The build's install rules, stripped, into a Debian package (cmake/Packaging.cmake).
(cd "$linux" && cpack -G DEB --config CPackConfig.cmake >/dev/null)
cp "$linux"/packages/*.deb "$out/"
# The Windows build makes its installer and zip as it builds (cmake/WindowsPackages.cmake).
cp "$windows"/packages/*-setup.exe "$windows"/packages/*-portable.zip "$out/"
ls -l "$out"
