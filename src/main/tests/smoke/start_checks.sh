#!/bin/sh
# Starts the built program as a user's machine can have it, on the X display
# this runs on:
# - with HOME empty and no XDG_DATA_HOME: it names the problem, ends with
#   status 1 and writes nothing;
# - from a folder whose portable.txt is a link loop, with a damaged
#   graphics.json beside a whole backup: it runs, and once its window is up it
#   shows what start-up met in one box;
# - a second time on the same data folder: it says the program is already
#   running, ends with status 1, and nothing of the first one's files changes.
# Usage: start_checks.sh VDVESK
# Exit 0 pass, 1 fail, 77 skip.
set -u
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
if [ -z "${DISPLAY:-}" ]; then
    echo "no X display; skipping"
    exit 77
fi
tmp="$(mktemp -d /tmp/vdvesk_start_XXXXXX)"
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

# The first start: an unreadable portable.txt, a damaged graphics.json.
data="$tmp/data/vdvesk"
mkdir -p "$tmp/work" "$data"
ln -s portable.txt "$tmp/work/portable.txt"
printf '{"res_option": "Orig' >"$data/graphics.json"
printf '{}' >"$data/graphics.json.bak"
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

# What the first one wrote, once it has settled (its files stop changing).
listing() { (cd "$data" && find . -type f -exec sha256sum {} + | sort && ls -la --time-style=full-iso . | sort); }
previous=""
for _ in $(seq 1 30); do
    now="$(listing)"
    [ "$now" = "$previous" ] && break
    previous="$now"
    sleep 1
done
before="$(listing)"

timeout 30 "$program" --no-message-boxes >"$tmp/second.out" 2>"$tmp/second.err"
status=$?
[ "$status" -eq 1 ] || fail "the second start ended with status $status, not 1"
grep -qF "The program is already running with the data folder $data." "$tmp/second.err" ||
    fail "the second start did not say that the program is already running with $data"
[ "$(listing)" = "$before" ] || fail "the second start changed the first one's files"
kill -0 "$first" 2>/dev/null || fail "the first start ended while the second one ran"

if [ "$failures" -ne 0 ]; then
    for f in nohome.err first.out first.err second.out second.err; do
        echo "--- $f"
        tail -n 20 "$tmp/$f"
    done
    exit 1
fi
echo "ok: no HOME, an unreadable portable.txt, a damaged settings file and a second start"
exit 0
