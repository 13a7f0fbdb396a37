#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on a loopback port for the tests: start prints the connection URL.
#   pg-cluster.sh start DIR PORT   |   pg-cluster.sh stop DIR
set -euo pipefail
cmd=$1; dir=$2; port=${3:-55432}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
asuser() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case "$cmd" in
  start)
    rm -rf "$dir"; mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    asuser "$bindir/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1
    # Another cluster (or anything else) may hold the port, listening on it or as the local end of a connection:
    # the server then cannot bind it, and starts again on the next.
    for _ in $(seq 1 50); do
      rm -f "$dir/server.log"
      if asuser "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off -c full_page_writes=off -c max_connections=400" start >/dev/null
      then
        echo "postgresql://postgres@127.0.0.1:$port/postgres"
        exit 0
      fi
      grep -q 'could not create any TCP/IP sockets' "$dir/server.log" || exit 1
      port=$((port + 1))
    done
    echo "no free port for the test database's cluster" >&2
    exit 1
    ;;
  stop)
    [ -d "$dir/data" ] && asuser "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    ;;
esac
