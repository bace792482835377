#!/usr/bin/env bash
# Checks that every C and C++ source of the repository is formatted by its .clang-format, with
# Debian 12's clang-format (14): other versions lay some constructs out differently, so the check
# insists on that one. Lists each file that differs and fails; --fix formats them in place instead.
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
  --fix) fix=true ;;
  "") ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "check-format: clang-format is missing (Debian package clang-format; scripts/setup.sh installs it)" >&2
  exit 2
fi
if ! "$formatter" --version | grep -q 'version 14\.'; then
  echo "check-format: $formatter is not clang-format 14: $("$formatter" --version)" >&2
  exit 2
fi

# Tracked files and new ones not yet added (but not what .gitignore leaves out, such as build/).
mapfile -d '' sources < <(git ls-files -z --cached --others --exclude-standard -- \
  '*.h' '*.hh' '*.hpp' '*.c' '*.cc' '*.cpp' '*.cxx' | sort -zu)
present=()
for source in "${sources[@]}"; do [ -f "$source" ] && present+=("$source"); done
# Outside a git work tree the list is empty; a check of nothing must not pass.
if [ ${#present[@]} -eq 0 ]; then
  echo "check-format: no sources found (run it in the repository's git work tree)" >&2
  exit 2
fi

if $fix; then
  printf '%s\0' "${present[@]}" | xargs -0 "$formatter" -i
  echo "check-format: formatted ${#present[@]} files"
  exit 0
fi

# One run over all files; each difference is reported as "FILE:LINE:COL: error: ...".
report=$(printf '%s\0' "${present[@]}" | xargs -0 "$formatter" --dry-run -Werror 2>&1 >/dev/null || true)
mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if [ ${#unformatted[@]} -eq 0 ] && [ -n "$report" ]; then
  echo "check-format: clang-format failed: $report" >&2
  exit 2
fi
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: ${#unformatted[@]} of ${#present[@]} files differ from .clang-format" \
       "(scripts/check-format.sh --fix formats them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: all ${#present[@]} files match .clang-format"
