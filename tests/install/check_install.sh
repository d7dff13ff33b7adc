#!/usr/bin/env bash
# "cmake --install BUILD --prefix P" writes every file under P and nothing
# elsewhere, the XDG configuration (autostart entry, system-wide rondurerc)
# included, whatever prefix BUILD was configured with.
#   check_install.sh BUILD
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# The manifest belongs to this run only: one of an earlier run must not count.
rm -f "$build/install_manifest.txt"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
rm -f "$prefix.log"
status=0
while IFS= read -r file || [ -n "$file" ]; do
  case $file in
    "$prefix"/*) ;;
    *) echo "installed outside the prefix: $file"; status=1 ;;
  esac
done <"$build/install_manifest.txt"
for file in bin/rondure bin/rondurectl libexec/rondure/rondure-svg \
            share/man/man1/rondure.1.gz share/man/man1/rondurectl.1.gz share/man/man5/rondurerc.5.gz \
            share/doc/rondure/examples/rondurerc share/doc/rondure/copyright share/doc/rondure/changelog.gz \
            etc/xdg/autostart/rondure.desktop etc/xdg/rondure/rondurerc; do
  [ -f "$prefix/$file" ] || { echo "missing under the prefix: $file"; status=1; }
done
# What lies under the prefix is what the manifest names.
listed=$(sort "$build/install_manifest.txt")
found=$(find "$prefix" -type f | sort)
[ "$listed" = "$found" ] || { echo "manifest and prefix differ:"; diff <(echo "$listed") <(echo "$found") || true; status=1; }
# The manual pages are whole once unpacked.
zcat "$prefix/share/man/man1/rondure.1.gz" | cmp -s - "$(dirname "$0")/../../man/rondure.1" ||
  { echo "rondure.1.gz is not man/rondure.1"; status=1; }
rm -f "$build/install_manifest.txt"
exit $status
