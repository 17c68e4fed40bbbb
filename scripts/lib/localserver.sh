# Makes sure the PostgreSQL of Quiremark's configuration answers: the user's own server when
# one answers at the configured address, else a private cluster in the user's data folder.
# Source this file and call localserver_ensure; it exits the script when it cannot help.

localserver_ensure() {
  local data_home config host port bindir cluster me
  data_home=${XDG_DATA_HOME:-$HOME/.local/share}
  config="$data_home/Brenvik/config.json"

  # The address the application will use: its configuration file, else the defaults.
  read -r host port < <(python3 - "$config" <<'PY'
import json, sys
host, port = "localhost", 5432
try:
    c = json.load(open(sys.argv[1]))
    if isinstance(c.get("host"), str) and isinstance(c.get("port"), int):
        host, port = c["host"], c["port"]
except Exception:
    pass
print(host, port)
PY
)

  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  pg_isready -q -h "$host" -p "$port" && return 0
  if [ -f "$config" ]; then
    echo "$(basename "$0"): nothing answers at $host:$port (from $config); start that server or remove the file." >&2
    exit 1
  fi
  # Nothing at the default address: a private cluster for this user, loopback only. As root
  # the cluster belongs to the postgres system user, who alone may start and stop it.
  local owner_prefix=""
  if [ "$(id -u)" -eq 0 ]; then
    cluster=/var/lib/quiremark/postgres
    as_owner() { runuser -u postgres -- "$@"; }
    owner_prefix="runuser -u postgres -- "
    mkdir -p "$(dirname "$cluster")"
  else
    cluster="$data_home/Brenvik/postgres"
    as_owner() { "$@"; }
  fi
  if [ ! -f "$cluster/PG_VERSION" ]; then
    echo "$(basename "$0"): creating a private PostgreSQL cluster in $cluster"
    mkdir -p "$cluster"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$cluster"
    chmod 700 "$cluster"
    as_owner "$bindir/initdb" -D "$cluster" --locale=C.UTF-8 --encoding=UTF8 --auth=peer --auth-host=scram-sha-256 \
      -U postgres >/dev/null
    # Local socket logins only for the owner; our role is created below.
    echo "host all $(id -un) 127.0.0.1/32 trust" >"$cluster/pg_hba.local"
    cat "$cluster/pg_hba.conf" >>"$cluster/pg_hba.local"
    mv "$cluster/pg_hba.local" "$cluster/pg_hba.conf"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$cluster/pg_hba.conf"
  fi
  echo "$(basename "$0"): starting it on 127.0.0.1:$port (stop it with: ${owner_prefix}${bindir}/pg_ctl -D $cluster stop)"
  as_owner "$bindir/pg_ctl" -D "$cluster" -l "$cluster/server.log" -w \
    -o "-h 127.0.0.1 -p $port -k $cluster" start >/dev/null
  me=$(id -un)
  if [ "$me" != postgres ] && ! as_owner "$bindir/psql" -h "$cluster" -p "$port" -U postgres -d postgres -qAt \
      -c "SELECT 1 FROM pg_roles WHERE rolname = '$me'" | grep -q 1; then
    as_owner "$bindir/psql" -h "$cluster" -p "$port" -U postgres -d postgres -q \
      -c "CREATE ROLE \"$me\" LOGIN CREATEDB" >/dev/null
  fi
}
