#!/usr/bin/env bash
# `cmake --install` into a prefix with a space and Cyrillic letters puts every file in place.
# Usage: prefix.sh BUILD_DIR VERSION APP_ID
set -u
. "$(dirname "$0")/installed_tree.sh"
need_display prefix.sh
build=$1 version=$2 id=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/п р"

if ! "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$work/log" 2>&1; then
    cat "$work/log"
    fail "cmake --install into '$prefix' fails"
    exit 1
fi
check_installed_tree "$prefix" "$version" "$id"
[ $failed = 0 ] && echo "ok    installed into '$prefix'"
exit $failed
