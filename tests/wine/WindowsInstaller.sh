#!/usr/bin/env bash
# WindowsInstaller.sh WINE INSTALLER FAT_SCRIPT FOLDER VERSION: the Windows installer under Wine, in
# the build folder's own prefix (WINEPREFIX, set by the test's environment).
#   a silent install into C:\vornel-installer-test: the files, the Start-menu entry and the
#   uninstaller's registry key are there, and no portable mark;
#   the installed vornel.exe answers --version and defragments a FAT image (made and checked on the
#   Linux side by FAT_SCRIPT in FOLDER), keeping its history in %LOCALAPPDATA%\Vornel, not beside
#   itself;
#   a silent uninstall (_?= makes it wait, and keeps the uninstaller itself): no installed file, no
#   Start-menu entry and no registry key remain.
set -euo pipefail
wine=$1 installer=$2 fat_script=$3 folder=$4 version=$5
fail() { echo "WindowsInstaller: $*" >&2; exit 1; }
win() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }

dir='C:\vornel-installer-test'
installed=$WINEPREFIX/drive_c/vornel-installer-test
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vornel'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vornel"
data=$(win winepath -u "$(win cmd /c echo %LOCALAPPDATA%)\\Vornel")
[ -n "$data" ] || fail "no %LOCALAPPDATA% in the prefix"
# What a failed run before may have left.
rm -rf "$installed" "$data" "$folder"
"$wine" reg delete "$key" /f >/dev/null 2>&1 || true

"$wine" "$installer" /S "/D=$dir" || fail "the silent install failed"
for file in vornel.exe Vornel.dll README.txt LICENSE.txt uninstall.exe; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ ! -e "$installed/vornel-portable.txt" ] || fail "the portable mark is installed"
[ -f "$menu/Vornel command prompt.lnk" ] || fail "no Start-menu entry"
"$wine" reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall key"

[ "$(win "$dir\\vornel.exe" --version)" = "vornel $version" ] || fail "vornel.exe --version"
bash "$fat_script" make "$folder"
"$wine" "$dir\\vornel.exe" defrag --mode depth --drive "E:=Z:$folder/E.img" E: >"$folder/pass.out" 2>&1 ||
  fail "the pass failed: $(cat "$folder/pass.out")"
bash "$fat_script" check "$folder"
[ -s "$data/VLD_INFO.data" ] || fail "no history in %LOCALAPPDATA%\\Vornel"
[ ! -e "$installed/VLD_INFO.data" ] || fail "the history lies beside the installed program"

"$wine" "$installed/uninstall.exe" /S "_?=$dir" || fail "the silent uninstall failed"
left=$(cd "$installed" && ls -A)
[ "$left" = uninstall.exe ] || fail "left after the uninstall: $left"
[ ! -e "$menu" ] || fail "the Start-menu entry is left"
! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the uninstall key is left"

rm -rf "$installed" "$data" "$folder"
echo "WindowsInstaller: all passed"
