#!/bin/sh
# Every target of the project built alone from a clean Makefile build, the way
# `make -j TARGET` meets it: a target that uses a file another folder generates must
# wait for the target that generates it, or make finds no rule for the file (Ninja
# sees the whole graph and hides the fault). `make -t` walks the real rules and
# touches what they would make instead of running them, so the walk takes seconds.
# Usage: make_graph_check.sh SOURCE_DIR [TARGET...] (default: every target).
set -u
source_dir=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build="$scratch/build"
if ! cmake -S "$source_dir" -B "$build" -G "Unix Makefiles" > "$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "make_graph_check: the Makefile build does not configure" >&2
  exit 1
fi
targets=$*
if [ -z "$targets" ]; then
  # "... name" lines, without the ones every CMake project has.
  targets=$(make -s -C "$build" help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' |
            grep -v -x -e all -e clean -e depend -e edit_cache -e rebuild_cache -e install -e 'install/.*' \
                       -e list_install_components -e test -e package -e package_source -e 'Continuous.*' \
                       -e 'Experimental.*' -e 'Nightly.*')
fi
(cd "$build" && find . | sort) > "$scratch/clean.list"

# A touched walk of one target. A rule whose recipe would first make its output's
# folder cannot be touched: the folder is made and the walk goes on.
walk() {
  tries=0
  while :; do
    make -s -C "$build" -t "$1" > "$scratch/make.log" 2>&1 && return 0
    missing=$(sed -n 's/.*touch: open: \(.*\): No such file or directory/\1/p' "$scratch/make.log" | head -n 1)
    tries=$((tries + 1))
    [ -n "$missing" ] && [ $tries -lt 50 ] || return 1
    (cd "$build" && mkdir -p "$(dirname "$missing")")
  done
}

status=0
count=0
for target in $targets; do
  count=$((count + 1))
  if ! walk "$target"; then
    grep -m 3 -e 'No rule' -e 'Error' "$scratch/make.log" >&2
    echo "make_graph_check: '$target' does not build alone from clean with make" >&2
    status=1
  fi
  # Back to clean: away with everything the walk made.
  (cd "$build" && find . | sort) > "$scratch/now.list"
  comm -13 "$scratch/clean.list" "$scratch/now.list" | (cd "$build" && xargs -r rm -rf)
done
[ $status -eq 0 ] && echo "make_graph_check: $count targets build alone from clean"
exit $status
