#!/usr/bin/env bash
# The Debian packages installed as a user installs them, then used from /usr
# alone, then purged so that the machine is left as it was:
# - apt-get's simulation of installing liblearningcore1 and
#   python3-learningcore, and the closure of their dependencies, hold no
#   -dev package and no compiler;
# - with those two installed, the Python example runs (no PYTHONPATH, no
#   library path: the module and the library as installed);
# - with liblearningcore-dev too, the C example builds through pkg-config
#   learningcore-c and the C++ example host app through find_package, both
#   from /usr, and run; then quivo installs and runs;
# - every package installed by this script, ours and the dependencies apt
#   pulled in, is purged on the way out, whatever happened.
# Refuses to run when one of the packages is installed already (it would
# purge someone's installation).
#
#   InstalledPackages.sh DEB_DIR SOURCE_DIR WORK_DIR
set -euo pipefail

debs=$1 source=$2 work=$3
ours=(liblearningcore1 python3-learningcore liblearningcore-dev quivo)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600)

installed() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 2>/dev/null |
    awk '$1 ~ /^.i/ { print $2 }' | sort
}

for package in "${ours[@]}"; do
  if installed | grep -qx "$package\(:.*\)\?"; then
    echo "$package is installed already; not touching this machine" >&2
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work"
installed >"$work/before"

purge() {
  local status=$?
  set +e
  installed >"$work/after"
  # Ours and whatever apt pulled in for them, nothing else.
  local added
  added=$(comm -13 "$work/before" "$work/after")
  if [ -n "$added" ]; then
    echo "== purging: $(echo $added)"
    # shellcheck disable=SC2086
    $sudo "${apt[@]}" purge -y -qq $added >"$work/purge.log" 2>&1 || cat "$work/purge.log"
  fi
  installed >"$work/left"
  if ! cmp -s "$work/before" "$work/left"; then
    echo "!! the machine's packages differ from before:" >&2
    diff "$work/before" "$work/left" >&2
    status=1
  fi
  exit $status
}
trap purge EXIT

runtime=("$debs"/liblearningcore1_*.deb "$debs"/python3-learningcore_*.deb)

# What a user who installs the runtime and the Python package gets.
echo "== apt-get install --simulate liblearningcore1 python3-learningcore"
$sudo "${apt[@]}" install --simulate --no-install-recommends "${runtime[@]}" | tee "$work/simulate"
compilers='^(gcc|g\+\+|cpp|c\+\+|clang|clang\+\+|llvm|binutils)(-[0-9.]+)?(:.*)?$'
pulled=$(awk '$1 == "Inst" { print $2 }' "$work/simulate")
if echo "$pulled" | grep -E -e '-dev(:.*)?$' -e "$compilers"; then
  echo "!! installing the runtime packages would pull the development packages above" >&2
  exit 1
fi
# The same on the whole dependency closure, whatever this machine has
# installed already.
depends=$(for deb in "${runtime[@]}"; do dpkg-deb -f "$deb" Depends; done |
  tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | grep -v -e '^$' -e '^liblearningcore1$' |
  sort -u)
# shellcheck disable=SC2086
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances $depends | grep -v '^ ' | sed 's/^<\(.*\)>$/\1/' |
  sort -u)
if echo "$closure" | grep -E -e '-dev(:.*)?$' -e "$compilers"; then
  echo "!! the runtime packages' dependencies reach the development packages above" >&2
  exit 1
fi
echo "== closure of $(echo $depends): $(echo "$closure" | wc -l) packages, no -dev, no compiler"

$sudo "${apt[@]}" install -y -qq --no-install-recommends "${runtime[@]}" >"$work/install-runtime.log"
content=$source/data/content-bundle.json
learner=$work/learner
echo "== the Python example on the installed module and library"
env -u PYTHONPATH -u LEARNINGCORE_LIBRARY -u LD_LIBRARY_PATH -u LD_PRELOAD /usr/bin/python3 \
  "$source/capi/examples/example.py" "$content" "$learner/state.json" "$learner/container" |
  tee "$work/python.out"
grep -q '^reviewed [^ ]*: recorded$' "$work/python.out"
env -u PYTHONPATH /usr/bin/python3 -c 'import learningcore, sys; sys.exit(learningcore.__file__.startswith("/usr/lib/python3/dist-packages/") is False)'

$sudo "${apt[@]}" install -y -qq --no-install-recommends "$debs"/liblearningcore-dev_*.deb \
  >"$work/install-dev.log"
examples=/usr/share/doc/liblearningcore-dev/examples
echo "== the C example through pkg-config learningcore-c"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror "$examples/c-and-python/example.c" -o "$work/c-example" \
  $(pkg-config --cflags --libs learningcore-c)
env -u LD_LIBRARY_PATH -u LD_PRELOAD "$work/c-example" "$content" \
  "$learner/state.json" "$learner/container" | tee "$work/c.out"
grep -q '^reviewed [^ ]*: recorded$' "$work/c.out"
grep -q '^activity {"reviews":2,' "$work/c.out"
echo "== the C++ example host app through find_package"
cmake -S "$examples/host-app" -B "$work/host-app" -G Ninja >"$work/host-app-configure.log"
cmake --build "$work/host-app" >"$work/host-app-build.log"
"$work/host-app/host-app" "$content" "$work/cpp/state.json" \
  "$work/cpp/container" | tee "$work/cpp.out"
grep -q 'the widget reads revision' "$work/cpp.out"
test -f /usr/share/doc/liblearningcore-dev/reference/index.html
test -f /usr/share/doc/liblearningcore-dev/host-apps.md
echo "== the tool"
$sudo "${apt[@]}" install -y -qq --no-install-recommends "$debs"/quivo_*.deb >"$work/install-tool.log"
/usr/bin/quivo --version
test -f /usr/share/quivo/data/content-bundle.json
echo "== the installed packages work from /usr alone"
