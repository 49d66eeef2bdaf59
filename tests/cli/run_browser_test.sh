#!/bin/sh
# Runs the browser test with Debian's python3, which has Debian's selenium;
# a browser or driver that is not installed is a failure (scripts/install-deps
# installs them), never a skip.
set -eu
if [ ! -x /usr/bin/chromium ] || [ ! -x /usr/bin/chromedriver ] ||
   ! /usr/bin/python3 -c 'import selenium' 2>/dev/null; then
  echo "chromium, chromium-driver or python3-selenium is missing (scripts/install-deps)" >&2
  exit 1
fi
exec /usr/bin/python3 "$(dirname "$0")/serve_browser_test.py" "$@"
