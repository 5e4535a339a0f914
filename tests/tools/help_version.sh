#!/usr/bin/env bash
# --help and --version of quellan-site and quellan-update, and the
# launcher's --version: usage on standard output and exit 0, "NAME VERSION"
# with the project's version, nothing on standard error and nothing written
# to disk; mistakes still print the usage on standard error and exit 2. In a
# build without release keys (KEYS "unsigned") the version lines of the
# launcher and quellan-update say so; quellan-site's never does.
# Usage: help_version.sh QUELLAN_SITE QUELLAN_UPDATE QUELLAN_LAUNCHER PROJECT_VERSION signed|unsigned
set -uo pipefail
site_tool=$1
update_tool=$2
launcher=$3
version=$4
note=""
[[ $5 == unsigned ]] && note=" (unsigned developer build: takes the default site's manifests unsigned)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool=$site_tool
source "$(dirname "$0")/site_test_lib.sh"

# Where quellan-update would install: it must stay empty.
home=$work/home
mkdir "$home"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config

while IFS='|' read -r name binary args first_line; do
  expect "$name" 0 "" -- "$binary" $args
  [[ $(head -1 "$work/out") == "$first_line" ]] ||
    fail "$name: first line [$(head -1 "$work/out")], expected [$first_line]"
done <<ROWS
quellan-site --help|$site_tool|--help|usage: quellan-site COMMAND [ARGS]
quellan-site --version|$site_tool|--version|quellan-site $version
quellan-update --help|$update_tool|--help|usage: quellan-update [--site URL] [--trusted-key KEY]... [--print-game-dir]
quellan-update --version|$update_tool|--version|quellan-update $version$note
quellan-launcher --version|$launcher|--version|quellan-launcher $version$note
quellan-launcher --site URL --version|$launcher|--site http://127.0.0.1:1 --version|quellan-launcher $version$note
ROWS
for binary in "$site_tool" "$update_tool" "$launcher"; do
  run "$binary" --version
  [[ $(wc -l <"$work/out") == 1 ]] || fail "$binary --version prints one line: $(cat "$work/out")"
done
[[ -z $(ls -A "$home") ]] || fail "--help or --version wrote to disk: $(cd "$home" && find .)"

# quellan-site --help lists every subcommand with the usage each prints when
# it is given no arguments, and COMMAND --help prints that usage on standard
# output, followed by what the command and its options do.
"$site_tool" --help >"$work/help"
listed=$(sed -n 's/^  \([a-z-]*\) .*/\1/p' "$work/help")
[[ $(wc -l <<<"$listed") -ge 10 ]] || fail "quellan-site --help lists the subcommands: $(cat "$work/help")"
for command in $listed; do
  run "$site_tool" "$command"
  usage=$(tail -1 "$work/err")
  [[ $status == 2 && $usage == "usage: quellan-site $command "* ]] ||
    fail "$command without arguments: $status [$usage]"
  grep -qxF -- "  ${usage#usage: quellan-site }" "$work/help" || fail "quellan-site --help shows [$usage]"
  expect "quellan-site $command --help" 0 "" -- "$site_tool" "$command" --help
  [[ $(head -n 1 "$work/out") == "$usage" ]] || fail "$command --help printed [$(cat "$work/out")], expected [$usage] first"
  (($(wc -l <"$work/out") > 1)) || fail "$command --help says nothing but the usage"
done

# Mistakes are still usage errors, on standard error.
expect "quellan-site without a command" 2 "$(cat "$work/help")" -- "$site_tool"
expect "quellan-site with an unknown command" 2 "$(cat "$work/help")" -- "$site_tool" --helps
expect "quellan-site --version with more" 2 "$(cat "$work/help")" -- "$site_tool" --version extra
expect "quellan-update with an unknown option" 2 "$("$update_tool" --help)" -- "$update_tool" --versions

finish "--help and --version"
