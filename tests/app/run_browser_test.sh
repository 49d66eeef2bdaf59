#!/bin/sh
# Runs the browser test with Debian's python3, which has Debian's selenium;
# exits 77 (skipped) when the browser or its driver is not installed.
set -eu
if [ ! -x /usr/bin/chromium ] || [ ! -x /usr/bin/chromedriver ] ||
   ! /usr/bin/python3 -c 'import selenium' 2>/dev/null; then
  echo "chromium, chromium-driver or python3-selenium is missing: skipped"
  exit 77
fi
exec /usr/bin/python3 "$(dirname "$0")/serve_browser_test.py" "$@"
