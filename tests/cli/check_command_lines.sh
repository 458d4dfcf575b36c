#!/bin/sh
# The command lines every program of the build shares, run as a stranger would (by
# their paths in the build tree): --version is one line, "NAME VERSION"; --help is
# the usage on stdout, "Usage: NAME ..." first; a usage error exits 2 with two lines
# on stderr, the reason (named by the program, not by the path typed) and
# "Try 'NAME --help' for more information.". The table below adds each program's
# own bad values.
# Usage: check_command_lines.sh VERSION PROGRAM...
set -u
version=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%s\n' "$@" > "$scratch/programs"
status=0
fail() {
  echo "check_command_lines: $*" >&2
  status=1
}

# usage_error NAME PROGRAM ARGUMENTS...: exit 2, nothing on stdout, two lines on stderr.
usage_error() {
  name=$1
  shift
  timeout -s KILL 60 "$@" > "$scratch/out" 2> "$scratch/err" < /dev/null
  code=$?
  shift
  what="$name $*"
  [ $code -eq 2 ] || fail "$what: exit $code, not 2"
  [ -s "$scratch/out" ] && fail "$what: wrote to stdout: $(head -c 200 "$scratch/out")"
  [ "$(wc -l < "$scratch/err")" -eq 2 ] || fail "$what: not two lines on stderr: $(cat "$scratch/err")"
  head -n 1 "$scratch/err" | grep -q "^$name: " || fail "$what: the reason does not start with '$name: ': $(head -n 1 "$scratch/err")"
  [ "$(sed -n 2p "$scratch/err")" = "Try '$name --help' for more information." ] ||
    fail "$what: no \"Try '$name --help'\" line: $(cat "$scratch/err")"
}

for program in "$@"; do
  name=$(basename "$program")
  out=$(timeout -s KILL 60 "$program" --version < /dev/null 2> "$scratch/err")
  code=$?
  [ $code -eq 0 ] || fail "$name --version: exit $code"
  [ "$out" = "$name $version" ] || fail "$name --version: '$out', not '$name $version'"
  [ -s "$scratch/err" ] && fail "$name --version: wrote to stderr: $(cat "$scratch/err")"
  timeout -s KILL 60 "$program" --help < /dev/null > "$scratch/out" 2> /dev/null || fail "$name --help: exit $?"
  head -n 1 "$scratch/out" | grep -q "^Usage: $name " || fail "$name --help: first line '$(head -n 1 "$scratch/out")'"
  usage_error "$name" "$program" --no-such-option
  case $name in
    kelvane | vfspack | snowicon) ;;                 # their own words for a missing value
    *) usage_error "$name" "$program" --help=yes ;;  # getopt's, under the program's name
  esac
done

# Each program's own bad values and arguments.
while read -r name arguments; do
  [ -z "$name" ] && continue
  program=$(grep "/$name\$" "$scratch/programs" | head -n 1)
  [ -n "$program" ] || { fail "no program $name given"; continue; }
  # shellcheck disable=SC2086
  eval "set -- $arguments"
  usage_error "$name" "$program" "$@"
done <<'CASES'
kelvane --quit-at -1
kelvane --mode 640x480 extra
aseview --size 0x0 scene.ase
aseview --size 640x480junk scene.ase
aseview --time nan scene.ase
aseview --time inf scene.ase
aseview --time -1e30 scene.ase
aseview --time 1e39 scene.ase
aseview
aseview a.ase b.ase
vfspack --root "" create out.vfs folder
vfspack list
figurepath --from 10 --to 5 scene.ase a.script
figurepath --step 0 scene.ase a.script
figurepath scene.ase
lightbake -j 0 scene.ase lights.bake
lightbake scene.ase
scenegen sources
itcompose
snowicon --size 4 out.png
CASES
exit $status
