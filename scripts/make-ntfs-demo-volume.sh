#!/usr/bin/env bash
# Makes a demo NTFS volume: usage make-ntfs-demo-volume.sh OUT.img [FILES]
# About 32 MiB with 4 KiB clusters, FILES files (120 unless given) with long and non-ASCII names, a
# third of them fragmented: each of those is copied in with ntfscp, then all of them are grown in
# turns with ntfsfallocate, so each growth lands after the others' (which is how real allocations
# interleave), and finally copied over with their whole content, which keeps their clusters.
# Needs ntfs-3g (mkntfs, ntfscp, ntfsfallocate).
#
# The files are all at the root: the package's tools cannot make folders without mounting the
# volume, and a mount needs FUSE and privileges a demo should not ask for.
set -euo pipefail
out=${1:?usage: make-ntfs-demo-volume.sh OUT.img [FILES]}
files=${2:-120}
export LC_ALL=C.UTF-8 PATH="$PATH:/usr/sbin:/sbin"
for tool in mkntfs ntfscp ntfsfallocate; do
  command -v "$tool" >/dev/null || { echo "make-ntfs-demo-volume: $tool is missing (install ntfs-3g)" >&2; exit 1; }
done
if ! [[ "$files" =~ ^[0-9]+$ ]] || [ "$files" -lt 3 ]; then
  echo "make-ntfs-demo-volume: FILES must be 3 or more" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
echo "made $out: NTFS, $files files, ${#fragmented[@]} of them fragmented"
