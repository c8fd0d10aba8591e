#!/usr/bin/env bash
# Builds the Debian package and checks it: the desktop entry and the
# AppStream metainfo pass their validators, the manual pages format without
# warnings, lintian finds no error, and the package installs (the programs
# run, the manual page is found) and removes every file it installed.
# Run as root (or with sudo available); it replaces an installed tessival.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh dpkg-dev desktop-file-utils appstream lintian groff-base man-db
deb=$(bash scripts/package.sh | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

work=$(mktemp -d)
installed=0
cleanup() {
  # A check that failed with the package installed removes it.
  if [ "$installed" = 1 ]; then $sudo dpkg -r tessival >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-package: $*" >&2; exit 1; }

# The package's fields: a real dependency list from dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "Section is not sound"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the Qt libraries: $(dpkg-deb -f "$deb" Depends)"

# The installed tree: validators on the files as they are installed.
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$work/root"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# lintian: errors fail, warnings are shown.
lintian --tag-display-limit 0 "$deb" > "$work/lintian.txt" || true
cat "$work/lintian.txt"
if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; fi

# Install, run, remove.
installed=1
$sudo dpkg -i "$deb" >/dev/null
dpkg-query -L tessival > "$work/files"
[ "$(/usr/bin/tessival-render --version)" = "tessival-render $version" ] || fail "tessival-render --version"
[ "$(/usr/bin/tessival --version)" = "tessival $version" ] || fail "tessival --version"
# A one-second silent mono WAV at 8000 Hz, drawn to a PNG.
{
  printf 'RIFF\x64\x3e\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00'
  printf 'data\x80\x3e\x00\x00'
  head -c 16000 /dev/zero
} > "$work/silence.wav"
/usr/bin/tessival-render --info -o "$work/silence.png" "$work/silence.wav" >/dev/null
[ "$(head -c 4 "$work/silence.png" | tail -c 3)" = PNG ] || fail "tessival-render wrote no PNG"
[ "$(man -w tessival-render)" = /usr/share/man/man1/tessival-render.1.gz ] || fail "man finds no tessival-render page"
# Every option the programs' --help names is in their manual pages.
for program in tessival tessival-render; do
  page=$(LC_ALL=C MANWIDTH=200 man "$program" 2>/dev/null | col -b)
  for option in $(/usr/bin/$program --help | grep -oE '(^|[ ,|])(--?[a-z]+|/[a-z]+)([ ,|]|$)' | tr -d ' ,|' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "man $program does not name $option"
  done
done
$sudo dpkg -r tessival >/dev/null
installed=0
left=()
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then left+=("$path"); fi
done < "$work/files"
for dir in /usr/share/doc/tessival; do [ ! -e "$dir" ] || left+=("$dir"); done
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
echo "test-package: $(basename "$deb") built, validated, installed and removed"
