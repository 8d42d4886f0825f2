#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for tests and trials.
#
#   scripts/pg-test-cluster.sh start STATE_FILE   creates and starts a cluster in a
#                                                 fresh temporary folder; prints its
#                                                 conninfo and writes it to STATE_FILE
#   scripts/pg-test-cluster.sh stop STATE_FILE    stops it and removes its folder
#
# The cluster listens only on a Unix socket inside its own folder and trusts
# local connections; its data is not flushed to disk (fsync off), so it must
# never hold anything worth keeping. PostgreSQL refuses to run as root, so
# under root the server runs as the unprivileged user "nobody".
set -euo pipefail

usage() {
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action="$1"
state="$2"

pg_bin() {
  local dir
  for dir in /usr/lib/postgresql/*/bin; do
    if [ -x "$dir/initdb" ]; then echo "$dir"; return; fi
  done
  if command -v initdb >/dev/null; then dirname "$(command -v initdb)"; return; fi
  echo "PostgreSQL server programs not found: run scripts/install-deps.sh" >&2
  exit 1
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state" ] || return 0
  local folder
  folder="$(sed -n 's/^folder=//p' "$state")"
  if [ -n "$folder" ] && [ -d "$folder/data" ]; then
    as_owner "$(pg_bin)/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$folder" in
    */tallyvo-pg.*) rm -rf "$folder" ;;
  esac
  rm -f "$state"
}

case "$action" in
  start)
    stop_cluster
    bin="$(pg_bin)"
    folder="$(mktemp -d "${TMPDIR:-/tmp}/tallyvo-pg.XXXXXX")"
    chmod 755 "$folder"
    if [ "$(id -u)" -eq 0 ]; then chown nobody "$folder"; fi
    port=5432
    as_owner "$bin/initdb" -D "$folder/data" -U tallyvo --auth=trust -E UTF8 --locale=C.UTF-8 \
      >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    opts="-c listen_addresses='' -c unix_socket_directories='$folder' -c port=$port"
    opts+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300"
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -o "$opts" -w -t 60 start >/dev/null \
      || { cat "$folder/server.log" >&2; exit 1; }
    as_owner "$bin/createdb" -h "$folder" -p "$port" -U tallyvo tallyvo
    conninfo="host=$folder port=$port user=tallyvo dbname=tallyvo"
    mkdir -p "$(dirname "$state")"
    printf 'folder=%s\nconninfo=%s\n' "$folder" "$conninfo" >"$state"
    echo "$conninfo"
    ;;
  stop)
    stop_cluster
    ;;
  *) usage ;;
esac
