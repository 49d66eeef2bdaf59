#!/bin/sh
# Runs the app's browser test with Debian's python3, which has Debian's
# selenium. A missing browser, driver, selenium or axe-core fails the test:
# scripts/install-deps installs them all.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
missing=""
[ -x /usr/bin/chromium ] || missing="$missing chromium"
[ -x /usr/bin/chromedriver ] || missing="$missing chromium-driver"
/usr/bin/python3 -c 'import selenium' 2>/dev/null || missing="$missing python3-selenium"
[ -f "$root/.deps/npm/node_modules/axe-core/axe.min.js" ] || missing="$missing axe-core"
if [ -n "$missing" ]; then
  echo "missing:$missing (run scripts/install-deps)" >&2
  exit 1
fi
# QUIVO_BROWSER_TEST names another test of the same kind beside this one.
exec /usr/bin/python3 "$(dirname "$0")/${QUIVO_BROWSER_TEST:-browser_test.py}" "$@" \
  --axe "$root/.deps/npm/node_modules/axe-core/axe.min.js"
