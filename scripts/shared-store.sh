#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server for copies of WexloBar that share one document store:
# a fresh cluster in a temporary folder, on 127.0.0.1 on a free port (or --port N), with the
# database "wexlobar", the document store's table and the application's least-privilege role
# "wexlobar_app" (SELECT, INSERT and UPDATE on the table; no DELETE, no DDL) with a random
# password, written only to a pgpass file in that folder.
#
# It prints the lines that point a copy at it and the pg_ctl lines that stop the server and
# start it again, and stays until Ctrl-C or SIGTERM (in the background too), and then stops the
# server and removes the folder. A server that stops meanwhile (by that line, or a crash) keeps
# its cluster, for a start again. As root the server runs as the postgres user, since
# PostgreSQL refuses to run as root.
#
#   scripts/shared-store.sh [--port N]
set -euo pipefail

# Started in the background by a shell without job control (a script, a subshell), SIGINT is
# ignored from the start, and bash cannot trap a signal ignored on entry: the script starts
# again with SIGINT at its default, so that Ctrl-C or kill -INT stops it all the same.
ignored_signals() {
  local key value
  while read -r key value; do
    if [[ "$key" == SigIgn: ]]; then echo "$value"; return; fi
  done </proc/$$/status
}
if (( (16#$(ignored_signals) >> 1) & 1 )); then
  exec env --default-signal=INT "$BASH" "$0" "$@"
fi
here=$(cd "$(dirname "$0")/.." && pwd)
schema="$here/WexloBar/platform/store/PostgresDocumentStore.sql"

port=""
while (( $# > 0 )); do
  case "$1" in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "shared-store.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
if [[ -n "$port" && ! "$port" =~ ^[0-9]+$ ]]; then
  echo "shared-store.sh: --port takes a number" >&2; exit 2
fi

bin=""
for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5,5 -V -r); do
  if [[ -x "$dir/initdb" && -x "$dir/pg_ctl" && -x "$dir/psql" ]]; then bin=$dir; break; fi
done
if [[ -z "$bin" ]]; then
  echo "shared-store.sh: PostgreSQL's server programs are not under /usr/lib/postgresql/<version>/bin;" \
       "scripts/install-deps.sh installs Debian's postgresql package" >&2
  exit 1
fi

# The folder is the caller's (the pgpass file in it is theirs); the cluster and its socket are
# in subfolders of the server's user.
folder=$(mktemp -d "${TMPDIR:-/tmp}/wexlobar-shared-store.XXXXXX")
data="$folder/data"
run="$folder/run"
as_server=()
if (( $(id -u) == 0 )); then
  if ! id postgres >/dev/null 2>&1; then
    echo "shared-store.sh: running as root, the server needs the postgres user (Debian's postgresql package makes it)" >&2
    rm -rf -- "$folder"; exit 1
  fi
  as_server=(setpriv --reuid=postgres --regid=postgres --init-groups --)
  chmod 711 "$folder"
  mkdir -m 700 "$data" "$run"
  chown postgres:postgres "$data" "$run"
else
  mkdir -m 700 "$data" "$run"
fi

started=""
stop() {
  trap - EXIT INT TERM HUP
  # Whether it still runs or was stopped by hand (and maybe started again).
  if [[ -n "$started" ]]; then
    (cd / && "${as_server[@]}" "$bin/pg_ctl" stop --pgdata="$data" --mode=fast --wait --silent) >/dev/null 2>&1 || true
  fi
  rm -rf -- "$folder"
  echo "shared-store.sh: stopped, $folder removed" >&2
}
trap stop EXIT
trap 'exit 0' INT TERM HUP

server_runs() { "${as_server[@]}" "$bin/pg_ctl" status --pgdata="$data" >/dev/null 2>&1; }
# A pg_ctl command line for the user's shell: as the server's user, from a folder it may enter.
pg_ctl_line() {
  local words=("${as_server[@]}")
  (( ${#as_server[@]} == 0 )) || words+=(env -C /)
  words+=("$bin/pg_ctl" "$1" --pgdata="$data" "${@:2}")
  local quoted
  printf -v quoted '%q ' "${words[@]}"
  echo "${quoted% }"
}

cd /
"${as_server[@]}" "$bin/initdb" --no-sync --username=postgres --auth-local=trust --auth-host=scram-sha-256 \
  --encoding=UTF8 --no-locale --pgdata="$data" >"$folder/initdb.log" 2>&1 \
  || { cat "$folder/initdb.log" >&2; exit 1; }
rm -f -- "$folder/initdb.log"
echo "include 'wexlobar.conf'" >>"$data/postgresql.conf"

# A port nothing answers on now; when another process binds it first, the next one is tried.
for attempt in $(seq 1 20); do
  try=${port:-$(( 20000 + RANDOM % 40000 ))}
  if [[ -z "$port" ]] && (exec 3<>"/dev/tcp/127.0.0.1/$try") 2>/dev/null; then continue; fi
  cat >"$data/wexlobar.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $try
unix_socket_directories = '$run'
max_connections = 300
EOF
  chmod 644 "$data/wexlobar.conf"
  if "${as_server[@]}" "$bin/pg_ctl" start --pgdata="$data" --log="$run/server.log" --wait --timeout=60 --silent >/dev/null 2>&1; then
    started=yes; port=$try; break
  fi
  if [[ -n "$port" ]] || ! grep -q "could not bind\|Address already in use" "$run/server.log"; then
    echo "shared-store.sh: the server does not start:" >&2; tail -n 15 "$run/server.log" >&2; exit 1
  fi
done
[[ -n "$started" ]] || { echo "shared-store.sh: no free port found" >&2; exit 1; }

admin=(env -u PGPASSWORD -u PGPASSFILE -u PGSERVICE "$bin/psql" -X -q -w -v ON_ERROR_STOP=1 --host="$run" --port="$port" --username=postgres)
password=$(od -An -tx1 -N24 /dev/urandom | tr -d ' \n')
"${admin[@]}" --dbname=postgres >/dev/null <<EOF
CREATE ROLE wexlobar_app LOGIN PASSWORD '$password';
CREATE DATABASE wexlobar;
REVOKE ALL ON DATABASE wexlobar FROM PUBLIC;
GRANT CONNECT ON DATABASE wexlobar TO wexlobar_app;
EOF
"${admin[@]}" --dbname=wexlobar --file="$schema" >/dev/null
"${admin[@]}" --dbname=wexlobar >/dev/null <<EOF
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO wexlobar_app;
GRANT SELECT, INSERT, UPDATE ON documents TO wexlobar_app;
EOF

passfile="$folder/pgpass"
(umask 077 && printf '127.0.0.1:%s:wexlobar:wexlobar_app:%s\n' "$port" "$password" >"$passfile")
unset password

cat <<EOF
A shared document store runs on 127.0.0.1:$port (database wexlobar, role wexlobar_app).
Point a copy at it, in each shell that starts one:

export WEXLOBAR_DOCUMENT_STORE='postgresql://wexlobar_app@127.0.0.1:$port/wexlobar'
export PGPASSFILE='$passfile'

Read the documents as the superuser:

psql 'postgresql://postgres@/wexlobar?host=$run&port=$port' -c 'SELECT collection, id, data FROM documents'

Stop the server, and start it again on the same cluster, to try the copies across a restart:

$(pg_ctl_line stop --mode=fast)
$(pg_ctl_line start --log="$run/server.log")

Ctrl-C (or SIGTERM) stops the server and removes $folder.
EOF

# Until Ctrl-C or SIGTERM. A server that stops keeps its cluster: it may be started again.
running=yes
while :; do
  if server_runs; then
    if [[ -z "$running" ]]; then
      running=yes
      echo "shared-store.sh: the server runs again on 127.0.0.1:$port" >&2
    fi
  elif [[ -n "$running" ]]; then
    running=""
    echo "shared-store.sh: the server has stopped; its log ends:" >&2
    tail -n 5 "$run/server.log" >&2 || true
    echo "shared-store.sh: $folder stays: start the server again with the pg_ctl start line above," \
         "or Ctrl-C to remove it" >&2
  fi
  # In the background, so that a signal's trap runs at once.
  sleep 1 &
  wait $! || true
done
