# Sourced by the install tests: check_installed_tree PREFIX VERSION APP_ID checks what an install
# put under PREFIX (bin/, share/): exactly the program's files, a desktop entry and metainfo that
# validate and agree with each other, and a program that tells its version and draws a frame.
# A failed check prints why and sets `failed`. Sourcing it also checks for a display (the program
# is started) and gives the test a scratch folder, `work`, removed when the test ends.
failed=0

fail()
{
    echo "FAIL  $*"
    failed=1
}

check_installed_tree()
{
    local prefix=$1 version=$2 id=$3
    local desktop=$prefix/share/applications/$id.desktop
    local icon=$prefix/share/icons/hicolor/scalable/apps/$id.svg
    local metainfo=$prefix/share/metainfo/$id.metainfo.xml
    local mime=$prefix/share/mime/packages/$id.xml
    local program=$prefix/bin/demo_gl

    local expected found
    expected=$(printf '%s\n' "$program" "$desktop" "$icon" "$metainfo" "$mime" "$prefix/share/doc/demo-gl/copyright" |
        sort)
    found=$(find "$prefix" -type f | sort)
    if [ "$found" != "$expected" ]; then
        fail "installed files differ from the program's own:"
        diff <(echo "$expected") <(echo "$found") | sed 's/^/      /'
        return
    fi

    local out
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate fails"
    if [ -n "$out" ]; then fail "desktop-file-validate: $out"; fi
    # appstreamcli passes with warnings and infos; only its pedantic notes are let through.
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate fails"
    if grep -qE '^[EWI]: ' <<<"$out"; then fail "appstreamcli validate: $(grep -E '^[EWI]: ' <<<"$out")"; fi
    grep -q '<svg' "$icon" || fail "the icon is not an SVG image"

    # The desktop entry starts the installed program and names the installed icon; the metainfo
    # launches that entry and announces this version.
    local exec_key icon_key
    exec_key=$(sed -n 's/^Exec=//p' "$desktop")
    icon_key=$(sed -n 's/^Icon=//p' "$desktop")
    [ "$exec_key" = "$(basename "$program") %f" ] || fail "Exec=$exec_key is not the installed program with a file"
    [ "$icon_key" = "$id" ] || fail "Icon=$icon_key is not the installed icon $id"
    grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
    grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $id.desktop"
    grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

    # The scene file's type: declared by the installed package, named by the entry and the metainfo,
    # and what the desktop's MIME database makes of a saved scene, by its name and by its content.
    local type=application/x-demogl-scene
    grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry does not open $type"
    grep -qF "<mediatype>$type</mediatype>" "$metainfo" || fail "the metainfo does not name $type"
    mkdir -p "$work/mime/mime/packages"
    cp "$mime" "$work/mime/mime/packages/"
    if update-mime-database "$work/mime/mime" >"$work/mime.log" 2>&1; then
        printf '{"format": "demo-gl-scene", "version": 1, "elements": []}\n' >"$work/scene.demogl.json"
        cp "$work/scene.demogl.json" "$work/unnamed"
        local by_name by_content
        by_name=$(XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS="$work/mime" "$MIME_PROBE" "$work/scene.demogl.json")
        by_content=$(XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS="$work/mime" "$MIME_PROBE" "$work/unnamed")
        [ "$by_name" = "$type" ] || fail "a file named *.demogl.json is '$by_name', not $type"
        [ "$by_content" = "$type" ] || fail "a scene without the extension is '$by_content', not $type"
    else
        fail "update-mime-database refuses the MIME package: $(cat "$work/mime.log")"
    fi

    local runtime
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    out=$(env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" "$program" --version 2>&1)
    [ "$out" = "demo_gl $version" ] || fail "the installed program says '$out', not 'demo_gl $version'"
    env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
        DEMO_QUIT_AFTER_FIRST_FRAME=1 \
        timeout 60 "$program" >/dev/null 2>"$runtime/err"
    local status=$?
    if [ $status != 0 ]; then
        fail "the installed program left with status $status before or after its first frame"
        sed 's/^/      /' "$runtime/err"
    fi
    rm -rf "$runtime"
}

# must WHAT COMMAND...: runs a step the rest depends on; when it fails, shows its output, reports
# WHAT and ends the test.
must()
{
    local what=$1
    shift
    if ! "$@" >"$work/log" 2>&1; then
        cat "$work/log"
        fail "$what"
        exit 1
    fi
}

# finish WHAT: ends the test, saying WHAT passed when every check did.
finish()
{
    [ $failed = 0 ] && echo "ok    $1"
    exit $failed
}

if [ -z "${DISPLAY:-}" ]; then
    echo "$(basename "$0"): needs an X server in DISPLAY (run it under xvfb-run)"
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
