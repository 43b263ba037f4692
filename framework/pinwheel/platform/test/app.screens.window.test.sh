#!/usr/bin/env bash
# The drawn toolbar and screens in an X11 window under a virtual X server,
# clicked where they are drawn (xdotool, through the server's XTEST
# extension), in a window given another size than the program asked for (as
# a window manager that ignores the fixed size does; with none, nothing
# stops it): the picture stays at the window's bottom left and clicks still
# land on what is drawn under them. A click on the drawn info button opens
# the settings (the window then shows them); one on the "City Names" switch
# turns the cities' layer off and the switch is drawn off; one on "About"
# opens the about screen under its navigation bar, and a click of any
# button or a wheel step on it returns; Escape returns to the globe;
# a hold on the article icon drawn at the view's centre opens its page.
#   scripts/with-virtual-display.sh app.screens.window.test.sh <quillmoor> <world>
set -euo pipefail
program=$1
world=$2
. "$(dirname "$0")/app.window.helpers.sh"
# The window's pixel at view point (x, y): the view lies at the bottom left.
pixel() {
  import -window "$window" "$work/shot.png"
  convert "$work/shot.png" -crop "1x1+$1+$(($2 + dy))" +repage -depth 8 rgb:- | od -An -tu1 | xargs
}
near() {  # pixel $1 ("r g b") within 3 of $2
  read -r r g b <<<"$1"
  read -r R G B <<<"$2"
  (( (r - R) ** 2 <= 9 && (g - G) ** 2 <= 9 && (b - B) ** 2 <= 9 ))
}
# Whether the pixel at view point (x, y) is within 3 of "r g b", as soon as
# the window shows it (a loaded machine can take a while to draw).
pixel_near() { near "$(pixel "$1" "$2")" "$3"; }
drawn_near() { eventually pixel_near "$@"; }
click() { xdotool mousemove --window "$window" "$1" $(($2 + dy)) click 1; }

# Port of Spain's article icon comes to the view's centre once the flight
# to the fix there has settled.
start_in_window $'location -61.5167 10.6667\nkey locate\nsettle\nprint camera\n'
xdotool windowsize --sync "$window" 400 600
dy=$((600 - 460))
await '^camera:'
sleep 0.5

bar=$(pixel 200 20)
click 252 440  # the info button
await '^view: 1 Settings: Borders on, City Names on'
drawn_near 200 20 "77 102 140" || fail "the settings' bar is not drawn: $(pixel 200 20), before $bar"
drawn_near 290 236 "255 255 255" || fail "the cities' switch is not drawn on: $(pixel 290 236)"
click 272 236  # the "City Names" switch
await '^view: 1 Settings: Borders on, City Names off, Wikipedia Articles on'
drawn_near 290 236 "237 237 237" || fail "the cities' switch is not drawn off: $(pixel 290 236)"
click 160 106  # "About"
await '^view: 2 About'
drawn_near 200 20 "77 102 140" || fail "the about screen's bar is not drawn: $(pixel 200 20)"
click 160 300  # anywhere on it
await '^view: 1 Settings' 3
# The right and middle buttons and a wheel step return from it too. Each
# click on "About" comes 0.4 s after the last, which was at the same place:
# two left presses there within 0.3 s are a double tap, not a tap.
n=3
for button in 3 2 5; do
  sleep 0.4
  click 160 106
  await '^view: 2 About' $((n - 1))
  xdotool mousemove --window "$window" 160 $((300 + dy)) click "$button"
  n=$((n + 1))
  await '^view: 1 Settings' $n
done
xdotool key Escape
await '^view: 0 '

# A one-second hold on the icon drawn at the centre opens its article.
xdotool mousemove --window "$window" 160 $((230 + dy)) mousedown 1
sleep 1.3
xdotool mouseup 1
await '^view: 4 '
end_program
