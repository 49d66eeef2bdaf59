#!/usr/bin/env bash
# The manual page through man's own checks: groff formats it with the
# warnings for authoring faults on (undefined macros, unknown escapes and
# fonts) and has nothing to say, and man-db's lexgrog finds the NAME line
# that whatis and apropos index.
# Usage: ManualPagePassesMansChecks.sh PAGE (quivo.1 or quivo.1.gz)
set -euo pipefail
page=$1
[ -s "$page" ] || { echo "no manual page at $page"; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING=0 \
  man --warnings=mac,escape,font --local-file "$page" 2>&1 >/dev/null) || {
  echo "man failed on $page:"
  echo "$warnings"
  exit 1
}
if [ -n "$warnings" ]; then
  echo "man warns about $page:"
  echo "$warnings"
  exit 1
fi
name=$(lexgrog "$page") || { echo "lexgrog finds no NAME section in $page: $name"; exit 1; }
case "$name" in
  *': "quivo - '*) ;;
  *) echo "lexgrog reads an unexpected NAME line: $name"; exit 1 ;;
esac
