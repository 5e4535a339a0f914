#!/usr/bin/env bash
# The .deb's contents, unpacked without installing: the desktop entry and the
# metainfo pass Debian's validators and point at what the package installs,
# each icon has the size its folder names, each program has a manual page
# that renders without a warning, every version written in the files is the
# package's, and Depends names the package of every shared library the
# programs load. A package built without release keys ("unsigned") says so
# in its description and in the --version of quellan-launcher and
# quellan-update; one built with them ("signed") says nothing of it.
# Usage: package_files_test.sh PATH.deb signed|unsigned
set -uo pipefail
deb=$1
keys=$2
[[ $keys == signed || $keys == unsigned ]] || { echo "usage: package_files_test.sh PATH.deb signed|unsigned" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb" >&2; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-deb -f "$deb" Package) == quellan ]] || fail "the package is not named quellan"
[[ -n $version ]] || fail "the package has no Version"

programs=(quellan-launcher quellan-site quellan-update)
for program in "${programs[@]}"; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is missing or not executable"
done

# Signed or not, as built: the description's own paragraph and the version
# lines (quellan-site takes no site's manifests, so it never says).
unsigned_paragraph=" Unsigned developer build: built without the studio's release keys, this
 launcher takes the default site's manifests unsigned."
note=" (unsigned developer build: takes the default site's manifests unsigned)"
description=$(dpkg-deb -f "$deb" Description)
if [[ $keys == unsigned ]]; then
  [[ $description == *$'\n .\n'"$unsigned_paragraph" ]] ||
    fail "the description does not end with the unsigned paragraph: $description"
else
  [[ $description != *nsigned* ]] || fail "the description of a signed package speaks of unsigned: $description"
  note=""
fi
for program in quellan-launcher quellan-update; do
  line=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version 2>&1)
  [[ $line == "$program $version$note" ]] || fail "$program --version printed [$line], expected [$program $version$note]"
done

# The desktop entry: valid, and naming the installed program and icon.
apps=$root/usr/share/applications
desktop_files=("$apps"/*.desktop)
[[ ${#desktop_files[@]} -eq 1 && -f ${desktop_files[0]} ]] || fail "not exactly one desktop entry in usr/share/applications"
desktop=${desktop_files[0]}
desktop_id=$(basename "$desktop")
desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1 && [[ ! -s $work/desktop.out ]] ||
  fail "desktop-file-validate $desktop_id: $(cat "$work/desktop.out")"
entry() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
for key in Exec TryExec; do
  program=$(entry "$key" | cut -d ' ' -f 1)
  [[ $program == quellan-launcher && -x $root/usr/bin/$program ]] ||
    fail "the desktop entry's $key names [$program], not the installed quellan-launcher"
done
icon=$(entry Icon)
[[ -n $icon && -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
  fail "the desktop entry's icon [$icon] has no scalable icon"

# Each PNG icon has the size of its folder, and every size desktops ask for is there.
for size in 16 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $png ]]; then
    fail "no ${size}x${size} icon"
  elif [[ $(identify -format '%m %wx%h' "$png") != "PNG ${size}x${size}" ]]; then
    fail "the ${size}x${size} icon is $(identify -format '%m %wx%h' "$png")"
  fi
done

# The metainfo: valid with no issue at all, launching the desktop entry,
# named after its id, and naming this version as its latest release.
metainfo_files=("$root"/usr/share/metainfo/*.metainfo.xml)
[[ ${#metainfo_files[@]} -eq 1 && -f ${metainfo_files[0]} ]] || fail "not exactly one metainfo file"
metainfo=${metainfo_files[0]}
# --strict: an info or warning fails as well as an error (exit status 3).
appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.out" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.out")"
tag() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo" | head -n 1; }
component_id=$(tag id)
[[ $(basename "$metainfo") == "$component_id.metainfo.xml" ]] || fail "the metainfo file is not named after its id [$component_id]"
[[ $(tag launchable) == "$desktop_id" ]] || fail "the metainfo launches [$(tag launchable)], not $desktop_id"
[[ $icon == "$component_id" ]] || fail "the icon [$icon] is not named after the component id [$component_id]"
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
[[ $release == "$version" ]] || fail "the metainfo's release is [$release], the package's version $version"

# Manual pages: one per program, gzipped, rendering without a warning, and
# naming this version.
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  if [[ ! -f $page ]]; then
    fail "no manual page for $program"
    continue
  fi
  gzip -t "$page" || fail "$program.1.gz is not a valid gzip file"
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err"
  [[ ! -s $work/page.err ]] || fail "$program.1 renders with warnings: $(cat "$work/page.err")"
  grep -q "^NAME" "$work/page.txt" || fail "$program.1 rendered without a NAME section"
  for section in SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" "$work/page.txt" || fail "$program.1 has no $section section"
  done
  zcat "$page" | grep -q "^\.TH .*\"Quellan $version\"" || fail "$program.1 does not name version $version"
done

# Depends: the package of each library a program needs, as dpkg-shlibdeps
# found it, so apt-get install pulls every one.
depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one a line (alternatives count as named).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for program in "${programs[@]}"; do
  for soname in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n 1 | cut -d : -f 1)
    if [[ -z $owner ]]; then
      fail "$program needs $soname, which no installed package holds"
    elif ! grep -qxF "$owner" <<<"$depends_names"; then
      fail "$program needs $soname from $owner, which Depends does not name: $depends"
    fi
  done
done

if ((failures > 0)); then
  echo "package_files_test: $failures check(s) failed" >&2
  exit 1
fi
echo "package_files_test: all checks passed ($(basename "$deb"))"
