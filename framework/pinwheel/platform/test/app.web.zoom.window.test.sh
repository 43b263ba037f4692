#!/usr/bin/env bash
# The web view's zoom in an X11 window under a virtual X server, driven as a
# person drives it (xdotool, through the server's XTEST extension), on zlib's
# usage example (scripts/page.server.py), which declares no viewport and so
# opens whole, scaled to fit. The page area is captured and compared:
#  - a double click on the first paragraph zooms to the block under it:
#    the page's running text, as wide as the page, is shown at 1x from its
#    left edge, which lies 4 pixels from the view's (its first columns are
#    blank, the next hold text);
#  - a drag 100 pixels left moves the zoomed page sideways with the mouse:
#    the columns seen after it are the columns seen before, from as far
#    right as the mouse went;
#  - a second double click at the same point returns to the fit, the tapped
#    line kept under the pointer, which here is the page's top: the first
#    picture again;
#  - three wheel steps over the "zpipe.c" link zoom about it (the link stays
#    under the pointer); a click on it that wobbles 4 pixels out and back
#    opens the C file, and back returns to the page as it was left, zoomed:
#    the same picture as before the link. The link and back each print the
#    view's line.
#   scripts/with-virtual-display.sh app.web.zoom.window.test.sh <quillmoor> <world> <page.server.py>
set -euo pipefail
program=$1
world=$2
server=$3
. "$(dirname "$0")/app.window.helpers.sh"
start_page_server "$server"
open_article_in_window "http://127.0.0.1:$port"
sleep 1
# Each picture is taken once the page area holds still and shows what the
# step before it should have changed.
shot() { shot_until 320x416+0+0 "$@"; }
shot fit zlib_page_shown || fail "the page was never shown"

xdotool mousemove --window "$window" 60 40 click --repeat 2 --delay 80 1
shot doubletap differs_png fit || fail "a double click left the page as it was"
# The darkest pixel of each of the first 12 columns: the block's left edge
# at 4 view pixels leaves columns 0-2 white, and its text starts by column 11.
edge=$("$python" - "$work/doubletap.png" <<'PY'
import subprocess, sys
raw = subprocess.run(["convert", sys.argv[1], "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
print(" ".join(str(min(raw[y * 320 + x] for y in range(416))) for x in range(12)))
PY
)
read -r -a dark <<<"$edge"
(( dark[0] > 200 && dark[1] > 200 && dark[2] > 200 )) || fail "the zoomed block does not start at the view's left margin: $edge"
(( $(printf '%s\n' "${dark[@]:3}" | sort -n | head -1) < 100 )) || fail "no text at the zoomed block's left edge: $edge"

xdotool mousemove --window "$window" 250 200 mousedown 1
for x in $(seq 240 -10 150); do xdotool mousemove --window "$window" "$x" 200; sleep 0.05; done
xdotool mouseup 1
shot panned differs_png doubletap || fail "the drag left the page as it was"
# The sideways shift between the two pictures: the smallest k for which the
# columns k.. before are the columns 0.. after.
shift=$("$python" - "$work/doubletap.png" "$work/panned.png" <<'PY'
import subprocess, sys
def columns(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return [bytes(raw[(y * 320 + x) * 3 + c] for y in range(416) for c in range(3)) for x in range(320)]
before, after = columns(sys.argv[1]), columns(sys.argv[2])
for k in range(0, 320):
    if before[k:] == after[:320 - k]:
        print(k); sys.exit()
print("none")
PY
)
case "$shift" in
  ''|*[!0-9]*) fail "the page after the drag is no sideways copy of it before: $shift" ;;
esac
(( shift == 100 )) || fail "the page moved $shift pixels for a 100-pixel drag"

xdotool mousemove --window "$window" 60 40 click --repeat 2 --delay 80 1
shot fit2 same_png fit || fail "a second double click did not return to the fit"

xdotool mousemove --window "$window" 127 64
for _ in 1 2 3; do xdotool click 4; sleep 0.1; done
shot zoomed differs_png fit || fail "the wheel did not zoom"
xdotool mousedown 1
for x in 131 127 123 127; do xdotool mousemove --window "$window" "$x" 64; sleep 0.05; done
xdotool mouseup 1
await "^webview: http://127.0.0.1:$port/zpipe.c"
await "^view: 4 Web: http://127.0.0.1:$port/zpipe.c \[back forward-inactive Done\]"
sleep 1
xdotool mousemove --window "$window" 24 438 click 1
await "^webview: http://127.0.0.1:$port/click" 2
await "^view: 4 Web: http://127.0.0.1:$port/click.* \[back-inactive forward Done\]"
shot back same_png zoomed || fail "back did not return to the page as it was left"
xdotool key Escape
await '^view: 0 '
end_program
