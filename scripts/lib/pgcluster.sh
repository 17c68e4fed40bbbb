# Throw-away PostgreSQL cluster on loopback for tests and benchmarks.
# Source this file, call pgcluster_start, and pgcluster_stop on exit.
# Exports QM_TEST_PGHOST, QM_TEST_PGPORT and QM_TEST_PGUSER.

pg_bindir() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  return 1
}

free_port() {
  python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# Runs a command as the cluster's owner: the postgres system user when we are root.
pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# Tests trade durability for speed (fsync and friends off). Set PGCLUSTER_DURABLE=1 for a
# server that writes as a real one does, so that figures measured against it are honest.
pgcluster_start() {
  local bindir
  bindir=$(pg_bindir) || { echo "pgcluster: PostgreSQL server binaries not found" >&2; return 1; }
  PGCLUSTER_DIR=$(mktemp -d /tmp/quiremark-pg.XXXXXX)
  chmod 755 "$PGCLUSTER_DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PGCLUSTER_DIR"
  PGCLUSTER_BIN=$bindir
  local port durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  [ "${PGCLUSTER_DURABLE:-}" = 1 ] && durability=""
  port=$(free_port)
  pg_as_owner "$bindir/initdb" -D "$PGCLUSTER_DIR/data" --locale=C.UTF-8 --encoding=UTF8 \
      --auth=trust -U postgres >"$PGCLUSTER_DIR/initdb.log" 2>&1 \
    || { cat "$PGCLUSTER_DIR/initdb.log" >&2; return 1; }
  pg_as_owner "$bindir/pg_ctl" -D "$PGCLUSTER_DIR/data" -l "$PGCLUSTER_DIR/server.log" -w \
      -o "-h 127.0.0.1 -p $port -k $PGCLUSTER_DIR -c max_connections=400 $durability" \
      start >/dev/null \
    || { cat "$PGCLUSTER_DIR/server.log" >&2; return 1; }
  local me
  me=$(id -un)
  if [ "$me" != "postgres" ]; then
    "$bindir/psql" -h 127.0.0.1 -p "$port" -U postgres -d postgres -qAt \
      -c "CREATE ROLE \"$me\" LOGIN SUPERUSER" >/dev/null
  fi
  export QM_TEST_PGHOST=127.0.0.1 QM_TEST_PGPORT=$port QM_TEST_PGUSER=$me
  echo "pgcluster: PostgreSQL on 127.0.0.1:$port as $me"
}

pgcluster_stop() {
  [ -n "${PGCLUSTER_DIR:-}" ] || return 0
  pg_as_owner "$PGCLUSTER_BIN/pg_ctl" -D "$PGCLUSTER_DIR/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$PGCLUSTER_DIR"
  PGCLUSTER_DIR=
}
