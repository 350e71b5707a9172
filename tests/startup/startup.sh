#!/usr/bin/env bash
# Start-up faults and the command line, against the built program. Each case names its whole
# environment: nothing is inherited but PATH, the X authority file and the sanitizer options.
# The cases that need an X server get the one this script runs under (xvfb-run).
# Usage: startup.sh PROGRAM VERSION
set -u
bin=$1
version=$2
if [ -z "${DISPLAY:-}" ]; then
    echo "startup.sh: needs an X server in DISPLAY (run it under xvfb-run)"
    exit 1
fi
live=$DISPLAY
# A display number no server has claimed (xvfb-run itself starts at :99).
dead=
for n in $(seq 150 400); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        dead=:$n
        break
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
# Should a case start the window by mistake, it leaves after the first frame instead of hanging.
base=(PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work" DEMO_QUIT_AFTER_FIRST_FRAME=1)
for v in XAUTHORITY ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    if [ -n "${!v:-}" ]; then base+=("$v=${!v}"); fi
done

failed=0
# check "WHAT" STATUS OUTPUT [VAR=VALUE...] -- [ARGUMENT...]
#   OUTPUT: usage   -- the usage on stdout, nothing on stderr
#           version -- "demo_gl VERSION" on stdout, nothing on stderr
#           line:TEXT -- nothing on stdout, one line "demo_gl: ..." on stderr that names TEXT
#           window  -- no demand on the output (the toolkit may talk)
check()
{
    local what=$1 want=$2 kind=$3
    shift 3
    local vars=()
    while [ "$1" != "--" ]; do
        vars+=("$1")
        shift
    done
    shift
    env -i "${base[@]}" "${vars[@]}" timeout 60 "$bin" "$@" >"$work/out" 2>"$work/err"
    local got=$? why=
    local out err
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    if [ "$got" != "$want" ]; then
        why="status $got, expected $want"
    else
        case $kind in
            usage)
                if [ -n "$err" ]; then why="stderr not empty"; fi
                for word in -platform -display -style --version Insert "Page Up" "[ / ]" Escape ФАЙЛ Ctrl+S Ctrl+Z; do
                    if ! grep -qF -- "$word" <<<"$out"; then why="usage does not mention $word"; fi
                done
                ;;
            version)
                if [ "$out" != "demo_gl $version" ] || [ -n "$err" ]; then why="not the version $version"; fi
                ;;
            line:*)
                if [ -n "$out" ]; then why="stdout not empty"; fi
                if [ "$(wc -l <"$work/err")" != 1 ] || [[ $err != "demo_gl: "* ]]; then
                    why="stderr is not one line of the program's"
                elif ! grep -qF -- "${kind#line:}" <<<"$err"; then
                    why="the line does not name ${kind#line:}"
                fi
                ;;
        esac
    fi
    if [ -n "$why" ]; then
        failed=1
        printf 'FAIL  %s: %s\n      env: %s\n      args: %s\n' "$what" "$why" "${vars[*]}" "$*"
        sed 's/^/      stdout: /' "$work/out" | head -5
        sed 's/^/      stderr: /' "$work/err" | head -5
    else
        printf 'ok    %s\n' "$what"
    fi
}

check "help, no display"                0 usage        -- --help
check "short help, no display"          0 usage        -- -h
check "version, no display"             0 version      -- --version
check "unknown option"                  2 line:--bogus -- --bogus
check "unknown option before help"      2 line:--bogus -- --bogus --help
printf '{"format": "demo-gl-scene", "version": 1, "elements": [{"kind": "cone", "start": [0, 0, 0], "end": [0, 0, 9], "r1": 4, "r2": 2, "colour": [0.5, 0.2, 0.1]}]}\n' >"$work/-сцена.demogl.json"
check "two file arguments"              2 line:b.json  -- a.json b.json
check "a scene file to its first frame" 0 window       DISPLAY="$live" -- -- "$work/-сцена.demogl.json"
check "toolkit option without value"    2 line:-style  DISPLAY="$live" -- -style
check "X11 option on another platform"  2 line:-title  QT_QPA_PLATFORM=offscreen -- -title T
check "no display at all"               1 line:DISPLAY --
check "X server that does not answer"   1 line:"$dead" DISPLAY="$dead" --
check "-display to a silent server"     1 line:"$dead" DISPLAY="$live" -- -display "$dead"
check "offscreen platform"              1 line:offscreen QT_QPA_PLATFORM=offscreen --
check "offscreen beside an X server"    1 line:offscreen QT_QPA_PLATFORM=offscreen DISPLAY="$live" --
check "minimal platform"                1 line:minimal QT_QPA_PLATFORM=minimal DISPLAY="$live" --
check "-platform offscreen"             1 line:offscreen DISPLAY="$live" -- -platform offscreen
check "platform plugin that is missing" 1 line:nosuch  QT_QPA_PLATFORM=nosuch DISPLAY="$live" --
check "first frame"                     0 window       DISPLAY="$live" --
check "toolkit options pass through"    0 window       DISPLAY="$live" -- \
      -style Fusion --qwindowgeometry 500x400+10+10 -reverse -platform xcb -title T
exit $failed
