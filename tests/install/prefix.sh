#!/usr/bin/env bash
# `cmake --install` into a prefix with a space and Cyrillic letters puts every file in place.
# Usage: prefix.sh BUILD_DIR VERSION APP_ID
set -u
. "$(dirname "$0")/installed_tree.sh"
build=$1 version=$2 id=$3
prefix="$work/п р"

must "cmake --install into '$prefix' fails" "${CMAKE:-cmake}" --install "$build" --prefix "$prefix"
check_installed_tree "$prefix" "$version" "$id"
finish "installed into '$prefix'"
