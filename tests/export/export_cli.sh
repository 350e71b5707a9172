#!/usr/bin/env bash
# `demo_gl --export OUT [SCENE] [--unit U]` against the built program, with no display at all: each format
# written and exit 0; a scene that cannot be read, an extension that is not one of the five, a path
# that cannot be written: one line on stderr, status 1, no file left and an old one untouched;
# a wrong command line: status 2.
# Usage: export_cli.sh PROGRAM
set -u
bin=$(realpath "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
mkdir "$out"
base=(PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work" DEMO_QUIT_AFTER_FIRST_FRAME=1)
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    if [ -n "${!v:-}" ]; then base+=("$v=${!v}"); fi
done

failed=0
# check "WHAT" STATUS EXPECT [ARGUMENT...]
#   EXPECT: file:NAME[,NAME...] -- nothing on stdout or stderr; exactly these files in the folder
#           line:TEXT           -- nothing on stdout, one line "demo_gl: ..." naming TEXT on stderr,
#                                  and the folder as it was before
check()
{
    local what=$1 want=$2 kind=$3
    shift 3
    local before
    before=$(cd "$out" && find . -type f -exec md5sum {} + | sort)
    (cd "$out" && env -i "${base[@]}" timeout 120 "$bin" "$@") >"$work/stdout" 2>"$work/stderr"
    local got=$? why=
    local err
    err=$(cat "$work/stderr")
    if [ "$got" != "$want" ]; then
        why="status $got, expected $want"
    elif [ -s "$work/stdout" ]; then
        why="stdout not empty"
    else
        case $kind in
            file:*)
                local names listed
                names=$(tr ',' '\n' <<<"${kind#file:}" | sort)
                listed=$(cd "$out" && find . -type f -printf '%P\n' | sort)
                if [ -n "$err" ]; then
                    why="stderr not empty"
                elif [ "$names" != "$listed" ]; then
                    why="the folder holds '$(echo $listed)', expected '$(echo $names)'"
                fi
                ;;
            line:*)
                if [ "$(wc -l <"$work/stderr")" != 1 ] || [[ $err != "demo_gl: "* ]]; then
                    why="stderr is not one line of the program's"
                elif ! grep -qF -- "${kind#line:}" <<<"$err"; then
                    why="the line does not name ${kind#line:}"
                elif [ "$(cd "$out" && find . -type f -exec md5sum {} + | sort)" != "$before" ]; then
                    why="the folder changed"
                fi
                ;;
        esac
    fi
    if [ -n "$why" ]; then
        failed=1
        printf 'FAIL  %s: %s\n      args: %s\n' "$what" "$why" "$*"
        sed 's/^/      stderr: /' "$work/stderr" | head -5
    else
        printf 'ok    %s: status %s%s\n' "$what" "$got" "${err:+, \"$err\"}"
    fi
    rm -rf "$out"
    mkdir "$out"
}

# Each format from the default scene, by its extension in any case.
check "glTF binary"            0 file:scene.glb          --export scene.glb
check "binary STL"             0 file:scene.STL          --export scene.STL
check "OBJ and its library"    0 file:scene.obj,scene.mtl --export scene.obj
check "binary PLY"             0 file:scene.ply          --export scene.ply
check "3MF"                    0 file:scene.3mf          --export scene.3mf
check "a name with blanks"     0 "file:мой файл.obj,мой файл.mtl" --export "мой файл.obj"
check "in centimetres"         0 file:scene.glb          --export scene.glb --unit cm
check "a scene and a unit"     1 line:nosuch.json        --export scene.glb nosuch.json --unit m

# What the files say they are.
(cd "$out" && env -i "${base[@]}" "$bin" --export s.glb && env -i "${base[@]}" "$bin" --export s.ply &&
    env -i "${base[@]}" "$bin" --export s.stl)
if [ "$(head -c 4 "$out/s.glb")" != glTF ] || [ "$(head -c 3 "$out/s.ply")" != ply ] ||
    [ $((($(stat -c %s "$out/s.stl") - 84) % 50)) != 0 ]; then
    failed=1
    echo "FAIL  the files are not what their extensions say"
else
    echo "ok    glb, ply and stl files open as their formats"
fi
rm -rf "$out" && mkdir "$out"

# Failures: an old file of the same name stays as it was, and nothing else is left.
prepare_old() { printf 'old\n' >"$out/old.obj"; printf 'old\n' >"$out/old.mtl"; }
prepare_old
check "extension not one of the five" 1 line:.3mf    --export old.fbx
prepare_old
check "no extension"                  1 line:.ply    --export old
prepare_old
check "scene file missing"            1 line:nosuch.json --export old.obj nosuch.json
cp "$(dirname "$0")/../fuzz/corpus/valid-default-elements-only.json" "$out/-x.json"
check "a scene named with a dash, after --" 0 file:-x.json,a.glb --export a.glb -- -x.json
mkfifo "$out/fifo.json"
check "a FIFO as the scene"           1 line:канал   --export a.glb fifo.json
prepare_old
check "folder missing"                1 line:нет     --export нет/old.obj
prepare_old
mkdir "$out/dir.glb"
check "a folder in the way"           1 line:dir.glb --export dir.glb
if [ "$(id -u)" != 0 ]; then
    prepare_old
    chmod a-w "$out"
    check "read-only folder"          1 line:old.obj --export old.obj
    chmod u+w "$out" 2>/dev/null
fi

# The command line itself.
check "no file to export to"          2 line:--export --export
check "one argument too many"         2 line:c.txt   --export a.glb b.json c.txt
check "export beside a toolkit option" 2 line:-style  --export a.glb -style Fusion
check "a unit that is not one"        2 line:inch    --export a.glb --unit inch
check "a unit with no value"          2 line:--unit  --export a.glb --unit
if env -i "${base[@]}" "$bin" --help | grep -qF -- "--unit ЕДИНИЦА"; then
    echo "ok    --help lists --export and --unit"
else
    failed=1
    echo "FAIL  --help does not list --unit"
fi
exit $failed
