#!/bin/sh
# Installs the build into a temporary prefix, checks that exactly the program,
# what it reads, its desktop entry and its icon are there, starts the installed
# program from another folder and checks its launcher, then takes the assets
# (or its font) away and checks that the program says what is missing and fails.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR LAUNCHER_SMOKE BUILT_IN_ASSETS_DIR
# Exit 0 pass, 1 fail, 77 skip.
set -u
build="$1" source="$2" smoke="$3" built_in="$4"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run not found; skipping"
    exit 77
fi
tmp="$(mktemp -d /tmp/vdvesk_install_XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# What the program reads, and nothing more.
{
    echo bin/vdvesk
    echo share/applications/vdvesk.desktop
    echo share/icons/hicolor/128x128/apps/vdvesk.png
    for f in vesk.rcss Exo2.ttf NotoEmoji-Regular.ttf; do echo "share/vdvesk/assets/$f"; done
    [ -f "$source/assets/promptfont/promptfont.ttf" ] && echo share/vdvesk/assets/promptfont/promptfont.ttf
    for f in "$source"/assets/icons/*.svg; do echo "share/vdvesk/assets/icons/$(basename "$f")"; done
} | sort >"$tmp/expected"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/installed"
if ! diff -u "$tmp/expected" "$tmp/installed"; then
    fail "the installed files are not the program's files (- expected, + installed)"
fi
# A desktop starts the installed program whatever its PATH holds.
grep -qxF "Exec=$prefix/bin/vdvesk" "$prefix/share/applications/vdvesk.desktop" ||
    fail "the desktop entry does not name $prefix/bin/vdvesk: $(grep '^Exec=' "$prefix/share/applications/vdvesk.desktop")"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$prefix/share/applications/vdvesk.desktop" || fail "the desktop entry is not valid"
fi

# Started from another folder, the installed program shows its launcher.
export SDL_AUDIODRIVER=dummy
if ! (cd "$tmp" && xvfb-run -a -s "-screen 0 1600x900x24" "$smoke" "$prefix/bin/vdvesk"); then
    fail "the installed program does not show its launcher"
fi

# Without its assets it names the folders it searched and ends with an error.
if [ -f "$built_in/vesk.rcss" ]; then
    echo "skipping the missing-assets run: $built_in is installed on this machine"
else
    mv "$prefix/share/vdvesk" "$prefix/share/vdvesk.away"
    mkdir -p "$tmp/empty" "$tmp/data"
    (cd "$tmp/empty" && env -u VDVESK_ASSETS -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp" XDG_DATA_HOME="$tmp/data" \
        timeout 60 "$prefix/bin/vdvesk" --no-message-boxes >"$tmp/out.txt" 2>"$tmp/err.txt")
    status=$?
    [ "$status" -ne 0 ] || fail "the program without assets ended with status 0"
    for folder in "$prefix/bin/assets" "$prefix/share/vdvesk/assets" "$built_in" "$tmp/empty/assets"; do
        grep -qxF "  $folder" "$tmp/err.txt" || fail "the error does not name $folder"
    done
    if [ "$failures" -ne 0 ]; then
        echo "status $status; standard error:"
        cat "$tmp/err.txt"
    fi
    mv "$prefix/share/vdvesk.away" "$prefix/share/vdvesk"
fi

# A style sheet without the primary font would mean a launcher without text.
rm "$prefix/share/vdvesk/assets/Exo2.ttf"
mkdir -p "$tmp/empty" "$tmp/data"
(cd "$tmp/empty" && env -u VDVESK_ASSETS -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp" XDG_DATA_HOME="$tmp/data" \
    timeout 60 "$prefix/bin/vdvesk" --no-message-boxes >"$tmp/out.txt" 2>"$tmp/err.txt")
status=$?
[ "$status" -ne 0 ] || fail "the program without its font ended with status 0"
grep -qF "$prefix/share/vdvesk/assets/Exo2.ttf is missing" "$tmp/err.txt" || { fail "the error does not name the font"; cat "$tmp/err.txt"; }

[ "$failures" -eq 0 ] && echo "ok: install" && exit 0
exit 1
