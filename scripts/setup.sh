#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and is missing.
# Safe to run any number of times; installs nothing when everything is there. The list is complete
# for a minimal Debian 12 system (apt, git and sudo): packages are installed without recommends, so
# nothing a package merely recommends may be counted on.
set -euo pipefail

packages=(
  g++ clang clang-format cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev
  qt6-base-dev qt6-charts-dev qt6-svg-dev libgl-dev libqt6opengl6-dev qt6-translations-l10n
  dosfstools mtools libfaketime
  libsystemd-dev systemd dbus-daemon
  ntfs-3g ntfs-3g-dev
  exfatprogs exfat-fuse
  fonts-wqy-microhei xvfb xauth
  libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine wine64
  help2man dpkg-dev file lintian desktop-file-utils appstream nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: everything needed is installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
