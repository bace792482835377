#!/usr/bin/env bash
# Makes a demo NTFS volume: usage make-ntfs-demo-volume.sh OUT.img [FILES [FOLDERS]]
# About 32 MiB with 4 KiB clusters, FILES files (120 unless given) with long and non-ASCII names, a
# third of them fragmented: each of those is copied in with ntfscp, then all of them are grown in
# turns with ntfsfallocate, so each growth lands after the others' (which is how real allocations
# interleave), and finally copied over with their whole content, which keeps their clusters.
# Needs ntfs-3g (mkntfs, ntfscp, ntfsfallocate).
#
# Then FOLDERS folders (3 unless given; 0 for none), made through the ntfs-3g FUSE mount, since the
# package's other tools cannot make folders: their entries and the two files in each are made in
# turns, so the folders' indexes and those files lie in pieces. The mount needs root and
# /dev/fuse; without them the folders are left out, and the script says so.
set -euo pipefail
out=${1:?usage: make-ntfs-demo-volume.sh OUT.img [FILES [FOLDERS]]}
files=${2:-120}
folders=${3:-3}
export LC_ALL=C.UTF-8 PATH="$PATH:/usr/sbin:/sbin"
for tool in mkntfs ntfscp ntfsfallocate; do
  command -v "$tool" >/dev/null || { echo "make-ntfs-demo-volume: $tool is missing (install ntfs-3g)" >&2; exit 1; }
done
if ! [[ "$files" =~ ^[0-9]+$ ]] || [ "$files" -lt 3 ]; then
  echo "make-ntfs-demo-volume: FILES must be 3 or more" >&2
  exit 2
fi
if ! [[ "$folders" =~ ^[0-9]+$ ]] || [ "$folders" -gt 20 ]; then
  echo "make-ntfs-demo-volume: FOLDERS must be 0 to 20" >&2
  exit 2
fi

work=$(mktemp -d)
driver=""
cleanup() {
  # A mount left by a failure is undone before its folder goes.
  if [ -n "$driver" ]; then
    umount "$work/mnt" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -f "$out"
mkdir -p "$(dirname "$out")"
truncate -s 32M "$out"
mkntfs -q -F -f -L DEMO -c 4096 "$out" >/dev/null 2>&1 || { echo "make-ntfs-demo-volume: mkntfs failed" >&2; exit 1; }

# Content a reader recognises: the file's own name, over and over.
content() { { yes "$1 / line" || true; } | head -c "$2" > "$work/content"; }
copy() { ntfscp -q -f "$out" "$work/content" "/$1" >/dev/null; }

names=("Report number %d for the year.txt" "Ñotes %d.txt" "Фотография %d.jpg" "日本語のファイル %d.doc"
       "Ελληνικά έγγραφα %d.pdf" "Café Crème %d.csv")
fragmented=() fragmentedSize=()
rounds=3 grow=4096
for i in $(seq 1 "$files"); do
  if [ $((i % 3)) -eq 0 ]; then
    # Large enough to live outside the MFT record from its first copy.
    name="Fragmented file $i – ü ñ ø.dat"
    first=$(( (i * 7919) % 8192 + 4096 ))
    content "$name" "$first"
    copy "$name"
    fragmented+=("$name")
    fragmentedSize+=("$first")
  else
    # shellcheck disable=SC2059
    name=$(printf "${names[$((i % ${#names[@]}))]}" "$i")
    content "$name" $(( (i * 104729) % 40000 + 200 ))
    copy "$name"
  fi
done
for _ in $(seq 1 "$rounds"); do
  for k in "${!fragmented[@]}"; do
    ntfsfallocate -f -o "${fragmentedSize[$k]}" -l "$grow" "$out" "/${fragmented[$k]}" >/dev/null 2>&1 ||
      { echo "make-ntfs-demo-volume: ntfsfallocate failed on ${fragmented[$k]}" >&2; exit 1; }
    fragmentedSize[k]=$(( fragmentedSize[k] + grow ))
  done
done
# The grown parts hold zeros until now: the whole content over the same clusters.
for k in "${!fragmented[@]}"; do
  content "${fragmented[$k]}" "${fragmentedSize[$k]}"
  copy "${fragmented[$k]}"
done

# Why the FUSE mount cannot be made here; empty when it can.
fuse_missing() {
  command -v ntfs-3g >/dev/null || { echo "ntfs-3g's FUSE driver is missing"; return; }
  [ -c /dev/fuse ] || { echo "/dev/fuse is missing"; return; }
  [ "$(id -u)" -eq 0 ] || { echo "mounting needs root"; return; }
}

# Mounts the image at $work/mnt with ntfs-3g in the foreground (its process is $driver), so that
# its end after the unmount says everything is written back.
mount_volume() {
  mkdir -p "$work/mnt"
  ntfs-3g -o no_detach "$out" "$work/mnt" >"$work/ntfs-3g.log" 2>&1 &
  driver=$!
  for _ in $(seq 1 100); do
    mountpoint -q "$work/mnt" && return 0
    kill -0 "$driver" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

unmount_volume() {
  umount "$work/mnt" && wait "$driver"
  local status=$?
  driver=""
  return "$status"
}

made_folders=0
why=""
if [ "$folders" -gt 0 ]; then
  why=$(fuse_missing)
  if [ -z "$why" ] && ! mount_volume; then
    why="the ntfs-3g FUSE mount failed: $(tr '\n' ' ' <"$work/ntfs-3g.log")"
    [ -n "$driver" ] && { kill "$driver" 2>/dev/null || true; wait "$driver" 2>/dev/null || true; driver=""; }
  fi
fi
if [ "$folders" -gt 0 ] && [ -z "$why" ]; then
  folderNames=("Documents %d – Überblick" "Фотографии %d" "プロジェクト %d" "Archive %d (old)")
  dirs=()
  for f in $(seq 1 "$folders"); do
    # shellcheck disable=SC2059
    dirs+=("$(printf "${folderNames[$((f % ${#folderNames[@]}))]}" "$f")")
    mkdir "$work/mnt/${dirs[-1]}"
  done
  # 4 KiB naming the block, made without a process per block (bytes counted, not characters).
  block() {
    local LC_ALL=C line="$1 / line"$'\n' text=""
    while [ ${#text} -lt 4096 ]; do text+=$line; done
    printf '%s' "${text:0:4096}"
  }
  # Entries of every folder, and growth of its two larger files, in turns: each folder's index
  # blocks and each file's clusters are taken between the others'.
  for round in $(seq 1 40); do
    for dir in "${dirs[@]}"; do
      printf '%s, note %d\n' "$dir" "$round" >"$work/mnt/$dir/A note with a long name, number $round, kept in $dir.txt"
      if [ $((round % 5)) -eq 0 ]; then
        for part in 1 2; do block "$dir, part $part, round $round" >>"$work/mnt/$dir/Grown in pieces $part.dat"; done
      fi
    done
  done
  unmount_volume || { echo "make-ntfs-demo-volume: the ntfs-3g FUSE mount did not end cleanly" >&2; exit 1; }
  made_folders=$folders
fi
if [ -n "$why" ]; then
  echo "make-ntfs-demo-volume: no folders made ($why); the files are all at the root"
fi
echo "made $out: NTFS, $files files, ${#fragmented[@]} of them fragmented, $made_folders folders"
