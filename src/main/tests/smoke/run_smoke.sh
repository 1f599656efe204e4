#!/bin/sh
# Starts the smoke check on a virtual X display with silent audio.
# Usage: run_smoke.sh SMOKE_BINARY VDVESK_BINARY EXPECT
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run not found; skipping"
    exit 77
fi
export SDL_AUDIODRIVER=dummy
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$1" "$2" "$3"
