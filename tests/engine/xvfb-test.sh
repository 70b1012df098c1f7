#!/bin/sh
# Runs a test program on a fresh Xvfb display. Concurrent xvfb-run calls (other
# test runs on the machine) can race for a display number; when the X server
# or the connection to it fails, the run is tried again on another number.
# -noreset: by default the server resets whenever its last client leaves, and a
# test that opens its window during that reset finds no display; each test
# opens and closes its own window, so under load that happened every few runs.
for attempt in 1 2 3; do
    out=$(mktemp)
    start=$((100 + $(od -An -N2 -tu2 /dev/urandom) % 4000))
    xvfb-run -a -n "$start" -s "-screen 0 1280x720x24 -noreset" "$@" >"$out" 2>&1
    rc=$?
    cat "$out"
    if [ "$rc" -ne 0 ] && grep -q "Xvfb failed to start\|No available video device\|open X11 display\|x11 not available\|cannot open the window" "$out"; then
        rm -f "$out"
        echo "xvfb-test: the X server was not usable (attempt $attempt), trying again"
        sleep 1
        continue
    fi
    rm -f "$out"
    exit "$rc"
done
exit 1
