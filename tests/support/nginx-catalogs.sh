#!/usr/bin/env bash
# Runs Debian's nginx on a free loopback port with the site of
# examples/nginx/catalogs.conf (its listen and root replaced) and a
# configuration of its own in STATE_DIR: pid file, logs and temporary
# folders all live there, nothing of /etc/nginx or /var is used.
#
#   nginx-catalogs.sh start STATE_DIR SERVED_DIR   prints http://127.0.0.1:PORT
#   nginx-catalogs.sh stop STATE_DIR               stops the server by its pid
#
# Fails (exit 1) when nginx is missing or does not start. NGINX overrides the
# binary (default /usr/sbin/nginx).
set -euo pipefail

nginx=${NGINX:-/usr/sbin/nginx}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
site=$here/../../examples/nginx/catalogs.conf

start() {
  local state=$1 served=$2
  if [[ ! -x $nginx ]]; then
    echo "nginx-catalogs: $nginx is missing (Debian package nginx-light, scripts/install-deps)" >&2
    exit 1
  fi
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  served=$(cd "$served" && pwd)
  # As root, nginx would hand its workers to "nobody", who cannot read a
  # private temporary folder; the workers stay with the caller.
  local user=""
  [[ $(id -u) == 0 ]] && user="user $(id -un) $(id -gn);"
  cat >"$state/nginx.conf" <<CONF
$user
worker_processes 1;
pid $state/nginx.pid;
error_log $state/error.log warn;
events { worker_connections 1024; }
http {
    access_log $state/access.log;
    client_body_temp_path $state/client_body;
    proxy_temp_path $state/proxy;
    fastcgi_temp_path $state/fastcgi;
    uwsgi_temp_path $state/uwsgi;
    scgi_temp_path $state/scgi;
    include $state/site.conf;
}
CONF
  local attempt port
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    sed -e "s|^\( *\)listen .*;|\1listen 127.0.0.1:$port;|" \
        -e "s|^\( *\)root .*;|\1root $served;|" "$site" >"$state/site.conf"
    # Daemonised: nginx returns once it listens and its pid file names the
    # master process.
    if "$nginx" -p "$state" -e "$state/error.log" -c "$state/nginx.conf" 2>>"$state/start.log"; then
      echo "$port" >"$state/port"
      echo "http://127.0.0.1:$port"
      return 0
    fi
    grep -q "Address already in use" "$state/start.log" || break
  done
  echo "nginx-catalogs: nginx did not start:" >&2
  cat "$state/start.log" >&2
  exit 1
}

stop() {
  local state=$1 pid
  [[ -f $state/nginx.pid ]] || return 0
  pid=$(cat "$state/nginx.pid")
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  echo "nginx-catalogs: nginx ($pid) did not stop" >&2
  exit 1
}

case ${1:-} in
  start) [[ $# == 3 ]] || { echo "usage: $0 start STATE_DIR SERVED_DIR" >&2; exit 2; }; start "$2" "$3" ;;
  stop) [[ $# == 2 ]] || { echo "usage: $0 stop STATE_DIR" >&2; exit 2; }; stop "$2" ;;
  *) echo "usage: $0 start STATE_DIR SERVED_DIR | stop STATE_DIR" >&2; exit 2 ;;
esac
