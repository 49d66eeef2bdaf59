#!/bin/sh
# Runs the widget window's desktop test on a virtual X screen (Xvfb) with a
# private D-Bus session bus. A missing tool fails the test; scripts/install-deps
# installs them all.
set -eu
missing=""
for tool in xvfb-run dbus-run-session xdotool import compare convert desktop-file-validate; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
/usr/bin/python3 -c 'import dbus, gi; from gi.repository import GLib' 2>/dev/null ||
  missing="$missing python3-dbus/python3-gi"
if [ -n "$missing" ]; then
  echo "missing:$missing (run scripts/install-deps)" >&2
  exit 1
fi
# Three device pixels per point, as the render module draws its PNG, so the
# window's picture can be compared with it pixel for pixel.
exec xvfb-run -a -s "-screen 0 1600x1200x24" \
  dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/widget_window_test.py" "$@"
