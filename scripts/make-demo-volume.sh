#!/usr/bin/env bash
# Makes a demo FAT32 volume: usage make-demo-volume.sh OUT.img
# About 64 MiB, 300 files in 10 folders with long and non-ASCII names, a third of them fragmented
# (written into 4 KiB holes left between other files). Needs dosfstools and mtools.
# make-demo-volume.sh --ntfs OUT.img makes the NTFS demo instead (make-ntfs-demo-volume.sh).
set -euo pipefail
if [ "${1:-}" = --ntfs ]; then
  shift
  exec bash "$(dirname "$0")/make-ntfs-demo-volume.sh" "$@"
fi
out=${1:?usage: make-demo-volume.sh OUT.img}
export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8
for tool in mkfs.fat mcopy mmd mdel; do
  command -v "$tool" >/dev/null || { echo "make-demo-volume: $tool is missing (install dosfstools and mtools)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$out"
mkdir -p "$(dirname "$out")"
# 512-byte clusters: the smallest FAT32 volume is then 64 MiB (FAT32 needs 65,525 clusters).
mkfs.fat -C -F 32 -S 512 -s 1 -n DEMO --invariant -i 44454d4f "$out" 65536 >/dev/null

# mtools allocates from FSInfo's "next free" hint on FAT32; marking it unknown makes it fill the
# lowest free clusters first, which is what puts files into the holes.
fsinfo_sector=$(od -An -tu2 -j48 -N2 "$out" | tr -d ' ')
forget_hint() { printf '\xff\xff\xff\xff' | dd of="$out" bs=1 seek=$((fsinfo_sector * 512 + 492)) conv=notrunc status=none; }

folders=("Documents" "Fotos Ünïcödé" "Музыка" "日本語のフォルダー" "Projects 2024" "Ελληνικά έγγραφα"
         "Very Long Folder Name With Spaces And More Words" "Backups" "Café Crème" "Données")
n=0
for d in "${!folders[@]}"; do
  folder=${folders[$d]}
  mmd -i "$out" "::/$folder"
  stage="$work/$d"
  mkdir -p "$stage/plain" "$stage/frag" "$stage/fill"
  for i in $(seq 1 30); do
    size=$(( (i * 7919 + d * 104729) % 40000 + 200 ))
    [ $((i % 3)) -eq 0 ] && size=$(( size % 30000 + 5000 ))  # more than one 4 KiB hole
    case $((i % 3)) in
      0) name="Fragmented file $i – ü ñ ø.dat"; dir=frag ;;
      1) name="Report number $i for the year.txt"; dir=plain ;;
      *) name="Ñotes $i.txt"; dir=plain ;;
    esac
    { yes "$folder / $name / line" || true; } | head -c "$size" > "$stage/$dir/$name"
    n=$((n + 1))
  done
  for i in $(seq 101 200); do head -c 4096 /dev/zero > "$stage/fill/~fill$i.tmp"; done
  forget_hint
  mcopy -i "$out" "$stage"/plain/* "::/$folder/"
  forget_hint
  mcopy -i "$out" "$stage"/fill/* "::/$folder/"
  odd=(); for i in $(seq 101 2 200); do odd+=("::/$folder/~fill$i.tmp"); done
  mdel -i "$out" "${odd[@]}"
  forget_hint
  mcopy -i "$out" "$stage"/frag/* "::/$folder/"
done
# The fillers between the holes go last, so that no later write lands in their clusters.
for folder in "${folders[@]}"; do
  even=(); for i in $(seq 102 2 200); do even+=("::/$folder/~fill$i.tmp"); done
  mdel -i "$out" "${even[@]}"
done
echo "made $out: FAT32, $n files in ${#folders[@]} folders, a third of them fragmented"
