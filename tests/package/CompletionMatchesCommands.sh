#!/usr/bin/env bash
# The bash completion offers exactly the groups and commands quivo accepts:
# at every level, the words it completes equal the commands `--help` lists,
# each of them is accepted (`--help` after it succeeds), and a word it does
# not offer is refused with the usage exit code.
# Usage: CompletionMatchesCommands.sh QUIVO COMPLETION_SCRIPT
set -euo pipefail
quivo=$1
# shellcheck source=/dev/null
source "$2"

offered() {  # the non-option words completed after `quivo $*`
  COMP_WORDS=(quivo "$@" "")
  COMP_CWORD=$(($# + 1))
  COMPREPLY=()
  _quivo
  printf '%s\n' "${COMPREPLY[@]}" | grep -v '^-' | sort || true
}
listed() {  # the commands `quivo $* --help` lists
  "$quivo" "$@" --help |
    awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }' |
    sort
}

failures=0
check_level() {
  local offer list
  offer=$(offered "$@")
  list=$(listed "$@")
  if [[ $offer != "$list" ]]; then
    echo "after 'quivo $*': completion offers [${offer//$'\n'/ }], help lists [${list//$'\n'/ }]"
    failures=$((failures + 1))
  fi
  local status=0
  "$quivo" "$@" no-such-command >/dev/null 2>&1 || status=$?
  if [[ $status -ne 2 ]]; then
    echo "'quivo $* no-such-command' exited $status, not 2"
    failures=$((failures + 1))
  fi
}

check_level
groups=$(offered)
[[ -n $groups ]] || { echo "no groups offered"; exit 1; }
for group in $groups; do
  "$quivo" "$group" --help >/dev/null || { echo "quivo $group refused"; failures=$((failures + 1)); }
  commands=$(offered "$group")
  [[ -z $commands ]] && continue
  check_level "$group"
  for command in $commands; do
    "$quivo" "$group" "$command" --help >/dev/null ||
      { echo "quivo $group $command refused"; failures=$((failures + 1)); }
    # Options are offered for a command once "-" is typed, and include its own.
    COMP_WORDS=(quivo "$group" "$command" "--"); COMP_CWORD=3; COMPREPLY=(); _quivo
    [[ " ${COMPREPLY[*]} " == *" --help "* ]] ||
      { echo "no options offered for quivo $group $command"; failures=$((failures + 1)); }
  done
done
[[ $failures -eq 0 ]]
