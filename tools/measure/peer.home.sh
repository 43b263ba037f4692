#!/bin/bash
# Writes a home folder for the desktop globe used as a measuring peer
# (Debian's `marble`), set up as the side-by-side runs need it: the Blue
# Marble imagery alone (no clouds, city lights, place marks or borders), no
# overlays (stars and constellation lines, compass, overview map, scale bar,
# navigation, grid, crosshairs, licence), no docks, tool bar or status bar
# (whose clock repaints every second), and a window whose map is 320 x 460
# at the top left of the screen.
# Usage: peer.home.sh HOME_DIR
set -euo pipefail
home=${1:?usage: peer.home.sh HOME_DIR}
mkdir -p "$home/.config" "$home/.local/share/marble/maps/earth/bluemarble-clean"

# The theme: the system's Blue Marble texture (its tiles are made from the
# installed image on the first run and kept in this home) and nothing else.
cat > "$home/.local/share/marble/maps/earth/bluemarble-clean/bluemarble-clean.dgml" <<'DGML'
<?xml version="1.0" encoding="UTF-8"?>
<dgml xmlns="http://edu.kde.org/marble/dgml/2.0">
  <document>
    <head>
      <name>Blue Marble (imagery only)</name>
      <target>earth</target>
      <theme>bluemarble-clean</theme>
      <visible>true</visible>
      <zoom><minimum>900</minimum><maximum>2400</maximum><discrete>false</discrete></zoom>
    </head>
    <map bgcolor="#000000" labelColor="#ffffff">
      <canvas/>
      <target/>
      <layer name="bluemarble" backend="texture">
        <texture name="bluemarble_data">
          <sourcedir format="JPG">earth/bluemarble</sourcedir>
          <installmap>bluemarble.jpg</installmap>
          <storageLayout maximumTileLevel="7"/>
        </texture>
      </layer>
    </map>
    <settings>
      <property name="coordinate-grid"><value>false</value><available>true</available></property>
      <property name="overviewmap"><value>false</value><available>true</available></property>
      <property name="compass"><value>false</value><available>true</available></property>
      <property name="scalebar"><value>false</value><available>true</available></property>
    </settings>
  </document>
</dgml>
DGML

# The main window's saved layout with every dock and the tool bar hidden.
state='AAAA/wAAAAD9AAAAAQAAAAAAAAESAAACF/wCAAAAA/wAAAA2AAABJwAAAScBAAAc+gAAAAACAAAAA/sAAAAUAHMAZQBhAHIAYwBoAEQAbwBjAGsAAAAAAP////8AAAB1AP////sAAAAWAHIAbwB1AHQAaQBuAGcARABvAGMAawAAAAAA/////wAAAQoA////+wAAABgAbABvAGMAYQB0AGkAbwBuAEQAbwBjAGsAAAAAAP////8AAADNAP////wAAAFjAAAA6gAAAOoBAAAc+gAAAAACAAAAAvsAAAAWAG0AYQBwAFYAaQBlAHcARABvAGMAawAAAAAA/////wAAAM0A////+wAAABQAbABlAGcAZQBuAGQARABvAGMAawAAAAAA/////wAAABMA/////AAAAAD/////AAAAAAD////6/////wIAAAAD+wAAABAAdABvAHUAcgBEAG8AYwBrAAAAAAD/////AAAAtgD////7AAAAGABhAG4AbgBvAHQAYQB0AGUARABvAGMAawAAAAAA/////wAAAHsA////+wAAABgAZgBpAGwAZQBWAGkAZQB3AEQAbwBjAGsAAAAAAP////8AAAB5AP///wAAAMgAAAIXAAAABAAAAAQAAAAIAAAACPwAAAABAAAAAgAAAAEAAAAWAG0AYQBpAG4AVABvAG8AbABCAGEAcgAAAAAA/////wAAAAAAAAAA'
{
  echo "[MainWindow]"
  echo "1024x768 screen: Height=${PEER_WINDOW_HEIGHT:-460}"
  echo "1024x768 screen: Width=320"
  echo "1024x768 screen: XPosition=0"
  echo "1024x768 screen: YPosition=0"
  echo "MenuBar=Disabled"
  echo "StatusBar=Disabled"
  echo "RestorePositionForNextInstance=false"
  echo "State=$state"
  echo "ToolBarsMovable=Disabled"
  echo
  echo "[MarbleWidget]"
  echo "workOffline=true"
  for p in annotation atmosphere compass coordinate-grid crosshairs eclipses license measure-tool navigation \
           overviewmap positionMarker progress scalebar stars sun; do
    echo
    echo "[plugin_$p]"
    echo "enabled=false"
    echo "visible=false"
  done
} > "$home/.config/marblerc"
