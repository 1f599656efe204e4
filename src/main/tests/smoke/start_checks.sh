#!/bin/sh
# Starts the built program as a user's machine can have it, on the X display
# this runs on:
# - with HOME empty or relative and no XDG_DATA_HOME: it names the problem,
#   ends with status 1 and writes nothing;
# - with no display, or DISPLAY naming none: it says that no display could be
#   opened and which, ends with status 1 and leaves its empty data folder
#   empty;
# - with a link at the data folder's lock file: it says that it is a link,
#   ends with status 1 and leaves the linked file alone;
# - from a folder whose portable.txt is a link loop, with a damaged
#   graphics.json beside a whole backup and a damaged mod: it runs, and once
#   its window is up it shows what start-up met in one box; the mod's failure
#   is on standard error;
# - a second time on the same data folder: it says the program is already
#   running, ends with status 1, and nothing of the first one's files changes;
#   so do starts from folders where portable.txt is a folder or a pipe (only a
#   file makes a start portable).
# Every start has a game controller plugged in before it (PAD_LIBRARY
# preloaded), as many a user's has.
# Usage: start_checks.sh VDVESK PAD_LIBRARY
# Exit 0 pass, 1 fail, 77 skip.
set -u
built="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
pad_library="$2"
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display; skipping"
    exit 77
fi
tmp="$(mktemp -d /tmp/vdvesk_start_XXXXXX)"
program="$tmp/vdvesk"
{
    echo '#!/bin/sh'
    echo "LD_PRELOAD=\"$pad_library\${LD_PRELOAD:+:\$LD_PRELOAD}\" \\"
    echo "ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0\" exec \"$built\" \"\$@\""
} >"$program"
chmod +x "$program"
first=""
cleanup() {
    if [ -n "$first" ]; then
        kill "$first" 2>/dev/null
        wait "$first" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export SDL_AUDIODRIVER=dummy

# No home folder.
mkdir -p "$tmp/nohome"
(cd "$tmp/nohome" && env -u XDG_DATA_HOME HOME= timeout 60 "$program" --no-message-boxes \
    >"$tmp/nohome.out" 2>"$tmp/nohome.err")
status=$?
[ "$status" -eq 1 ] || fail "without HOME the program ended with status $status, not 1"
grep -q "HOME is not set" "$tmp/nohome.err" || fail "without HOME the program did not say that HOME is not set"
if [ -n "$(ls -A "$tmp/nohome")" ]; then
    fail "without HOME the program wrote into the working folder: $(ls -A "$tmp/nohome" | tr '\n' ' ')"
fi

# A relative home folder would put the data folder under the working folder.
mkdir -p "$tmp/relhome"
(cd "$tmp/relhome" && env -u XDG_DATA_HOME HOME=home timeout 60 "$program" --no-message-boxes \
    >"$tmp/relhome.out" 2>"$tmp/relhome.err")
status=$?
[ "$status" -eq 1 ] || fail "with a relative HOME the program ended with status $status, not 1"
grep -q "HOME is not set (or is not an absolute path)" "$tmp/relhome.err" ||
    fail "with a relative HOME the program did not say that HOME is not usable"
if [ -n "$(ls -A "$tmp/relhome")" ]; then
    fail "with a relative HOME the program wrote into the working folder: $(ls -A "$tmp/relhome" | tr '\n' ' ')"
fi

# No display: nothing is written before the program finds it cannot make a window.
mkdir -p "$tmp/nodisplay/work" "$tmp/nodisplay/data/vdvesk"
(cd "$tmp/nodisplay/work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/nodisplay" \
    XDG_DATA_HOME="$tmp/nodisplay/data" timeout 60 "$program" --no-message-boxes \
    >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err")
status=$?
[ "$status" -eq 1 ] || fail "without a display the program ended with status $status, not 1"
grep -qF "No display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set" "$tmp/nodisplay.err" ||
    fail "without a display the program did not say that no display could be opened"
written="$(cd "$tmp/nodisplay" && find data/vdvesk work -mindepth 1 | tr '\n' ' ')"
[ -z "$written" ] || fail "without a display the program wrote: $written"
# DISPLAY naming a display that is not there (a server not started yet).
(cd "$tmp/nodisplay/work" && env -u WAYLAND_DISPLAY DISPLAY=:9731 HOME="$tmp/nodisplay" \
    XDG_DATA_HOME="$tmp/nodisplay/data" timeout 60 "$program" --no-message-boxes \
    >"$tmp/gonedisplay.out" 2>"$tmp/gonedisplay.err")
status=$?
[ "$status" -eq 1 ] || fail "with DISPLAY naming no display the program ended with status $status, not 1"
grep -qF 'No display could be opened: the X display ":9731" (DISPLAY) could not be opened.' "$tmp/gonedisplay.err" ||
    fail "with DISPLAY naming no display the program did not say which display could not be opened"

# A link at the lock file's name.
mkdir -p "$tmp/linked/data/vdvesk" "$tmp/linked/work"
printf 'my notes' >"$tmp/linked/notes.txt"
ln -s "$tmp/linked/notes.txt" "$tmp/linked/data/vdvesk/instance.lock"
(cd "$tmp/linked/work" && env HOME="$tmp/linked" XDG_DATA_HOME="$tmp/linked/data" timeout 60 "$program" \
    --no-message-boxes >"$tmp/linked.out" 2>"$tmp/linked.err")
status=$?
[ "$status" -eq 1 ] || fail "with a link at instance.lock the program ended with status $status, not 1"
grep -qF "its lock file $tmp/linked/data/vdvesk/instance.lock is a symbolic link, not a file" "$tmp/linked.err" ||
    fail "with a link at instance.lock the program did not say that it is a link"
[ "$(cat "$tmp/linked/notes.txt")" = "my notes" ] || fail "the file the lock link names was changed"

# The first start: an unreadable portable.txt, a damaged graphics.json, a damaged mod.
data="$tmp/data/vdvesk"
mkdir -p "$tmp/work" "$data/mods/broken"
ln -s portable.txt "$tmp/work/portable.txt"
printf '{"res_option": "Orig' >"$data/graphics.json"
printf '{}' >"$data/graphics.json.bak"
printf '{"game_id": "vd", "id": ' >"$data/mods/broken/mod.json"
cd "$tmp/work" || exit 1
export HOME="$tmp" XDG_DATA_HOME="$tmp/data"
"$program" --no-message-boxes >"$tmp/first.out" 2>"$tmp/first.err" &
first=$!
shown=""
for _ in $(seq 1 600); do
    if grep -q '^\[ERROR\]' "$tmp/first.out"; then
        shown=yes
        break
    fi
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$first" 2>/dev/null || fail "the first start ended (status: see below) instead of running"
[ -n "$shown" ] || fail "the first start showed no box of what start-up met"
for said in "graphics.json could not be read" "portable.txt in the working folder cannot be read"; do
    [ "$(grep -c "$said" "$tmp/first.out")" -eq 1 ] || fail "the box does not name \"$said\" once"
done
[ "$(grep -c "portable.txt" "$tmp/first.err")" -eq 1 ] ||
    fail "the unreadable portable.txt was not named exactly once on standard error"
grep -qF "Error opening mod $data/mods/broken: " "$tmp/first.err" ||
    fail "the damaged mod's failure is not on standard error"
grep -q "^Controller added: " "$tmp/first.out" || fail "the first start did not open the controller plugged in before it"

# What the first one wrote, once it has settled: its files stay the same while
# it runs on for half a second of processor time (it draws all the while), so
# that a first start starved of the processor does not pass for settled.
listing() { (cd "$data" && find . -type f -exec sha256sum {} + | sort && ls -la --time-style=full-iso . | sort); }
ticks() { awk '{ print $14 + $15 }' "/proc/$first/stat" 2>/dev/null || echo 0; }
per_second="$(getconf CLK_TCK)"
previous="$(listing)"
since="$(ticks)"
settled=""
for _ in $(seq 1 900); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
    [ "$(($(ticks) - since))" -ge "$((per_second / 2))" ] || continue
    now="$(listing)"
    if [ "$now" = "$previous" ]; then
        settled=yes
        break
    fi
    previous="$now"
    since="$(ticks)"
done
# A first start that never settles is not one the second start can be checked against.
if [ -z "$settled" ] && kill -0 "$first" 2>/dev/null; then
    fail "the first start's files did not stay the same for half a second of its processor time within 90 s"
fi
before="$(listing)"

timeout 30 "$program" --no-message-boxes >"$tmp/second.out" 2>"$tmp/second.err"
status=$?
[ "$status" -eq 1 ] || fail "the second start ended with status $status, not 1"
grep -qF "The program is already running with the data folder $data." "$tmp/second.err" ||
    fail "the second start did not say that the program is already running with $data"
[ "$(listing)" = "$before" ] || fail "the second start changed the first one's files"
kill -0 "$first" 2>/dev/null || fail "the first start ended while the second one ran"

# A folder or a pipe named portable.txt: the start uses the data folder (and
# is refused, the first one holding it), not the working folder.
for kind in folder pipe; do
    mkdir -p "$tmp/work_$kind"
    if [ "$kind" = folder ]; then mkdir "$tmp/work_$kind/portable.txt"; else mkfifo "$tmp/work_$kind/portable.txt"; fi
    (cd "$tmp/work_$kind" && timeout 30 "$program" --no-message-boxes >"$tmp/$kind.out" 2>"$tmp/$kind.err")
    status=$?
    [ "$status" -eq 1 ] || fail "with a $kind named portable.txt the start ended with status $status, not 1"
    grep -qF "The program is already running with the data folder $data." "$tmp/$kind.err" ||
        fail "with a $kind named portable.txt the start did not use the data folder $data"
    [ "$(ls -A "$tmp/work_$kind")" = "portable.txt" ] ||
        fail "with a $kind named portable.txt the start wrote into the working folder: $(ls -A "$tmp/work_$kind" | tr '\n' ' ')"
done
[ "$(listing)" = "$before" ] || fail "the starts with a portable.txt that is no file changed the first one's files"

if [ "$failures" -ne 0 ]; then
    for f in nohome.err relhome.err nodisplay.out nodisplay.err linked.err first.out first.err second.out second.err \
        folder.err pipe.err; do
        echo "--- $f"
        tail -n 20 "$tmp/$f"
    done
    exit 1
fi
echo "ok: no or a relative HOME, no display, a linked lock, an unreadable portable.txt, a damaged settings file and mod, a second start, a portable.txt that is no file"
exit 0
