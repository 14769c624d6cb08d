#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests.
#
#   scripts/pgcluster.sh start DIR   initdb into DIR (a new or empty folder), start the server on a Unix socket
#                                    in DIR and on 127.0.0.1 at a free port of its own, with SSL under a CA of
#                                    its own; writes DIR/env, the BRIMVALE_PG_* variables of the README
#   scripts/pgcluster.sh stop DIR    stop it and remove DIR
#   scripts/pgcluster.sh halt DIR    stop it, keeping DIR (a test of a server gone)
#   scripts/pgcluster.sh resume DIR  start a halted one again, on the same socket and port
#
# The server refuses to run as root: as root the cluster belongs to an unprivileged system account (postgres
# where the server package made it, otherwise brimvale-pg, created here), so DIR must be reachable by it (a
# folder under /tmp is). Everything is scram-sha-256 with a random password, so that a wrong one is refused.
set -euo pipefail

usage() { echo "usage: $0 start|stop|halt|resume DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
dir=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "pgcluster: no PostgreSQL server installed (scripts/setup.sh installs it)" >&2; exit 1; }

account=$(id -un)
as_account=()
if [ "$(id -u)" -eq 0 ]; then
  account=postgres
  if ! id -u "$account" >/dev/null 2>&1; then
    account=brimvale-pg
    id -u "$account" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account"
  fi
  as_account=(runuser -u "$account" --)
fi
run() { "${as_account[@]}" "$@"; }

case "$action" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ -z "$(ls -A "$dir")" ] || { echo "pgcluster: $dir is not empty" >&2; exit 1; }
  [ "$(id -u)" -ne 0 ] || chown "$account" "$dir"
  chmod 700 "$dir"
  run test -w "$dir" || { echo "pgcluster: account $account cannot write to $dir" >&2; exit 1; }

  data=$dir/data
  password=$(openssl rand -hex 16)
  user=brimvale_test
  # The server's own locale is a Chinese office's (its messages too) where the system has it: the program
  # must not depend on the server's language or its default collation.
  locale=C.UTF-8
  locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8' && locale=zh_CN.UTF-8
  (umask 077; printf '%s\n' "$password" >"$dir/pwfile")
  [ "$(id -u)" -ne 0 ] || chown "$account" "$dir/pwfile"
  run "$bindir/initdb" -D "$data" -U "$user" --pwfile="$dir/pwfile" --auth=scram-sha-256 \
    --encoding=UTF8 --locale="$locale" --no-sync >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/pwfile"

  # A CA of the tests' own and a server certificate for the name "localhost" alone: verify-full passes for
  # localhost and is refused for 127.0.0.1.
  (
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Brimvale test CA" \
      -keyout ca.key -out ca.crt >/dev/null 2>&1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr >/dev/null 2>&1
    printf 'subjectAltName=DNS:localhost\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
      -out server.crt >/dev/null 2>&1
    rm -f ca.key server.csr server.ext ca.srl
    chmod 600 server.key
    chmod 644 ca.crt server.crt
  )
  [ "$(id -u)" -ne 0 ] || chown "$account" "$dir"/server.key "$dir"/server.crt "$dir"/ca.crt

  cat >>"$data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir'
ssl = on
ssl_cert_file = '$dir/server.crt'
ssl_key_file = '$dir/server.key'
# A throwaway cluster: nothing needs to survive a crash.
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  # A port of its own: free when asked, and asked again should another program take it meanwhile.
  started=
  for _ in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    if run "$bindir/pg_ctl" -D "$data" -l "$dir/server.log" -o "-p $port" -w -t 60 start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  [ -n "$started" ] || { echo "pgcluster: the server did not start" >&2; tail -20 "$dir/server.log" >&2; exit 1; }

  umask 077
  cat >"$dir/env" <<EOF
export BRIMVALE_PG_HOST='$dir'
export BRIMVALE_PG_PORT='$port'
export BRIMVALE_PG_USER='$user'
export BRIMVALE_PG_PASSWORD='$password'
export BRIMVALE_PG_CA='$dir/ca.crt'
EOF
  ;;
halt)
  run "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
resume)
  port=$(sed -n "s/^export BRIMVALE_PG_PORT='\(.*\)'$/\1/p" "$dir/env")
  run "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "-p $port" -w -t 60 start >/dev/null
  ;;
stop)
  [ -d "$dir" ] || exit 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    run "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  usage
  ;;
esac
