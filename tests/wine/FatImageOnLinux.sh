#!/usr/bin/env bash
# The Linux side of the FAT pass under Wine: the outside tools cannot run inside Wine.
#   FatImageOnLinux.sh make FOLDER    a FAT16 image of 8 MiB FOLDER/E.img with fragmented files, and their sums
#   FatImageOnLinux.sh check FOLDER   fsck.fat finds nothing to mend, every file holds its bytes, and
#                                     fewer files are fragmented than before the pass
set -euo pipefail
step=$1
folder=$2
image=$folder/E.img
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8

# Files whose cluster chains have more than one run, from mshowfat's "<a-b> <c-d>" lists.
fragmented_files() {
  local count=0 name
  for name in $(mdir -b -i "$image" ::/ | sed 's|^::/||'); do
    if [ "$(mshowfat -i "$image" "::/$name" | grep -o '<[0-9-]*>' | wc -l)" -gt 1 ]; then count=$((count + 1)); fi
  done
  echo "$count"
}

case $step in
  make)
    rm -rf "$folder"
    mkdir -p "$folder/files"
    mkfs.fat -C -F 16 -S 512 -s 1 -n WINEFAT --invariant -i 32323232 "$image" 8192 >/dev/null
    # Two sets of files written in turns, then one set deleted and a larger set written into the
    # gaps: the large files' chains run through the holes.
    for i in $(seq 1 12); do
      head -c $((3000 + i * 517)) /dev/urandom >"$folder/files/a$i.bin"
      head -c $((2500 + i * 311)) /dev/urandom >"$folder/files/gap$i.bin"
      mcopy -i "$image" "$folder/files/a$i.bin" "$folder/files/gap$i.bin" ::/
    done
    for i in $(seq 1 12); do mdel -i "$image" "::/gap$i.bin"; rm "$folder/files/gap$i.bin"; done
    for i in $(seq 1 4); do
      head -c $((20000 + i * 1999)) /dev/urandom >"$folder/files/big$i.bin"
      mcopy -i "$image" "$folder/files/big$i.bin" ::/
    done
    (cd "$folder/files" && sha256sum -- *.bin) >"$folder/sums"
    fragmented_files >"$folder/fragmented-before"
    if [ "$(cat "$folder/fragmented-before")" -eq 0 ]; then
      echo "the image has no fragmented file to work on" >&2
      exit 1
    fi
    ;;
  check)
    fsck.fat -n "$image"
    rm -rf "$folder/out"
    mkdir -p "$folder/out"
    mcopy -i "$image" "::/*.bin" "$folder/out/"
    (cd "$folder/out" && sha256sum -c --quiet "$folder/sums")
    [ "$(ls "$folder/out" | wc -l)" -eq "$(wc -l <"$folder/sums")" ]
    before=$(cat "$folder/fragmented-before")
    after=$(fragmented_files)
    echo "fragmented files: $before before the pass, $after after it"
    [ "$after" -lt "$before" ]
    ;;
  *)
    echo "usage: $0 make|check FOLDER" >&2
    exit 2
    ;;
esac
