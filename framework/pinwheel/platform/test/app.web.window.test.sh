#!/usr/bin/env bash
# The web view in an X11 window under a virtual X server, dragged as a
# person drags it (xdotool, through the server's XTEST extension): the
# article opened over our loopback page server (scripts/page.server.py,
# zlib's usage example), the page area captured before and after a drag of
# the mouse 200 pixels up. The page moves up with the mouse: the rows seen
# after the drag are the rows seen before, from as far down as the mouse
# went, its first steps too; the toolbar stays. Escape then returns to the
# globe.
#   scripts/with-virtual-display.sh app.web.window.test.sh <quillmoor> <world> <page.server.py>
set -euo pipefail
program=$1
world=$2
server=$3
. "$(dirname "$0")/app.window.helpers.sh"
start_page_server "$server" --parent $$
open_article_in_window "http://127.0.0.1:$port"
shot() { shot_until 320x460+0+0 "$@"; }
shot opened zlib_page_shown || fail "the page was never shown"
# The page declares no viewport and opens scaled to fit; a double click
# shows it at its own size, where a move of the mouse is a move of whole
# page pixels.
xdotool mousemove --window "$window" 60 40 click --repeat 2 --delay 80 1
shot before differs_png opened || fail "a double click left the page as it was"
xdotool mousemove --window "$window" 160 300 mousedown 1
for y in $(seq 290 -10 100); do xdotool mousemove --window "$window" 160 "$y"; sleep 0.05; done
xdotool mouseup 1
shot after differs_png before || fail "the drag left the page as it was"

# The shift of the page area between the two pictures: the smallest k for
# which the rows k.. before are the rows 0.. after (page area: 416 rows).
shift=$("$python" - "$work/before.png" "$work/after.png" <<'PY'
import subprocess, sys
def rows(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return [raw[y * 960:(y + 1) * 960] for y in range(460)]
before, after = rows(sys.argv[1]), rows(sys.argv[2])
if before[416:] != after[416:]:
    print("toolbar-changed"); sys.exit()
for k in range(0, 417):
    if before[k:416] == after[0:416 - k]:
        print(k); sys.exit()
print("none")
PY
)
case "$shift" in
  ''|*[!0-9]*) fail "the page area after the drag is no shifted copy of it before: $shift" ;;
esac
(( shift == 200 )) || fail "the page moved $shift pixels for a 200-pixel drag"
xdotool key Escape
await '^view: 0 '
end_program
