#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The earth data of the sample world (cached outside the repository); the
# build makes the world in build/release/bin/world (cached too).
bash scripts/fetch-sources.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
if [ $# -gt 0 ]; then
  exec build/release/bin/quillmoor "$@"
fi
# On the bundled sample data: the class table, the OpenGL ES device's
# capabilities, the sample world and the sample configuration; the frame
# loop, in a window when $DISPLAY is reachable (until it is closed), else
# offscreen, writing the last frame as build/release/frame.png; then the
# globe: the sample world rendered offscreen once its tiles have settled,
# with the atmosphere halo,
# written as build/release/globe.png; the same globe with the navigation
# overlay at rest in the top-right corner, build/release/globe-compass.png;
# and last the application (quillmoor app): in a window when $DISPLAY is set
# (mouse and keys as the README says; until the window is closed), else
# headless on the bundled tour data/app/tour.script (its pictures include an
# article's page, build/release/app-tour-article.png), which ends near the
# ground over the IJsselmeer; its last frame is build/release/app.png.
build/release/bin/quillmoor classes
build/release/bin/quillmoor glcaps
# The sample world: its maps, stacks and tiles; one imagery and one terrain
# tile decoded into build/release/world-imagery.bmp and world-terrain.bmp.
build/release/bin/quillmoor world build/release/bin/world build/release
build/release/bin/quillmoor config data/config.ini
build/release/bin/quillmoor frames --png build/release/frame.png
build/release/bin/quillmoor globe --camera 10,30,20000000,0,-90 --sun 10,20 --set atmo_scattering=true \
  --png build/release/globe.png
build/release/bin/quillmoor globe --camera 10,30,20000000,0,-90 --sun 10,20 --set atmo_scattering=true \
  --compass --png build/release/globe-compass.png
# Last, the application, in its own home folder; the tour replays the
# world's receiver log (a boat on the IJsselmeer). An article opened in
# it shows a page from our loopback page server (scripts/page.server.py),
# which lives as long as the run (this shell, named to it).
python=python3
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; fi
coproc PAGES { exec "$python" scripts/page.server.py --parent $$; }
pages_pid=$PAGES_PID
trap 'kill "$pages_pid" 2>/dev/null || true' EXIT
read -r -u "${PAGES[0]}" pages_port
app=(build/release/bin/quillmoor app --home build/release/app-home --png build/release/app.png
  --set "click_host=http://127.0.0.1:$pages_port")
if [ -n "${DISPLAY:-}" ]; then
  "${app[@]}"
else
  # The tour's hold on Port of Spain's name opens its page: a run that
  # printed no page failed, whatever its exit status.
  "${app[@]}" --headless --script data/app/tour.script | tee build/release/app-tour.txt
  if ! grep -q "^webview: .*/click?layer=wikipedia&label=Port-of-Spain$" build/release/app-tour.txt; then
    echo "run: the tour's article page (Port of Spain) did not open; see build/release/app-tour.txt" >&2
    exit 1
  fi
fi
