#!/usr/bin/env bash
# Makes a demo exFAT volume: usage make-exfat-demo-volume.sh OUT.img [FILES]
# About 32 MiB with 4 KiB clusters, FILES files (90 unless given) in folders and the root, with long
# and non-ASCII names, a third of them fragmented: those are written in turns through the FUSE
# mount, a cluster at a time, so each one's clusters alternate with the others' (which is how real
# allocations interleave). Needs exfatprogs and exfat-fuse, root, /dev/fuse and a free loop device;
# it says which is missing and exits with 3 when it cannot mount (scripts/run.sh then skips it).
# The loop device and the mount are this script's own, and are undone on every way out.
set -euo pipefail
out=${1:?usage: make-exfat-demo-volume.sh OUT.img [FILES]}
files=${2:-90}
export LC_ALL=C.UTF-8 PATH="$PATH:/usr/sbin:/sbin"
for tool in mkfs.exfat mount.exfat-fuse losetup; do
  command -v "$tool" >/dev/null || { echo "make-exfat-demo-volume: $tool is missing (install exfatprogs exfat-fuse)" >&2; exit 3; }
done
if [ "$(id -u)" -ne 0 ] || [ ! -w /dev/fuse ]; then
  echo "make-exfat-demo-volume: mounting through FUSE needs root and /dev/fuse" >&2
  exit 3
fi
if ! [[ "$files" =~ ^[0-9]+$ ]] || [ "$files" -lt 3 ]; then
  echo "make-exfat-demo-volume: FILES must be 3 or more" >&2
  exit 2
fi

work=$(mktemp -d)
loop=
cleanup() {
  if mountpoint -q "$work/mnt" 2>/dev/null; then umount "$work/mnt" || umount -l "$work/mnt"; fi
  if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -f "$out"
mkdir -p "$(dirname "$out")" "$work/mnt"
truncate -s 32M "$out"
mkfs.exfat -L DEMO -c 4096 "$out" >/dev/null || { echo "make-exfat-demo-volume: mkfs.exfat failed" >&2; exit 1; }
loop=$(losetup -f --show "$out")
# A fuseblk mount: its unmount returns once the driver has written everything back.
mount.exfat-fuse "$loop" "$work/mnt"

# Content a reader recognises: the file's own name, over and over.
content() { { yes "$1 / line" || true; } | head -c "$2"; }
names=("Report number %d for the year.txt" "Ñotes %d.txt" "Фотография %d.jpg" "日本語のファイル %d.doc"
       "Ελληνικά έγγραφα %d.pdf" "Café Crème %d.csv")
folders=("" "Documents/" "Photos été/" "Archive/Old/")
for folder in "${folders[@]}"; do mkdir -p "$work/mnt/$folder"; done
fragmented=()
for i in $(seq 1 "$files"); do
  # shellcheck disable=SC2059
  name=${folders[$((i % ${#folders[@]}))]}$(printf "${names[$((i % ${#names[@]}))]}" "$i")
  if [ $((i % 3)) -eq 0 ]; then
    fragmented+=("$name")
  else
    content "$name" $((1000 + i * 700)) > "$work/mnt/$name"
  fi
done
# The fragmented files grow in turns, a cluster each round.
for round in 1 2 3 4 5 6; do
  for name in "${fragmented[@]}"; do content "$name $round" 4096 >> "$work/mnt/$name"; done
done
umount "$work/mnt"
losetup -d "$loop"
loop=
echo "make-exfat-demo-volume: $out: $files files, ${#fragmented[@]} fragmented"
