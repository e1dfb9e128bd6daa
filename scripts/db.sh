#!/usr/bin/env bash
# A private MariaDB server for development and tests, owned by the calling user.
#   scripts/db.sh start|stop|status NAME
# NAME picks the data folder var/NAME under the checkout (for example "db" or "testdb").
# The socket lives in a short folder under /tmp named after the checkout, because a Unix
# socket path may not exceed 107 bytes. After `start`, var/NAME/env holds the settings
# (WQ_DB_SOCKET, WQ_DB_PORT, WQ_TEST_CONN_STR) for `source`.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmd=${1:-status}
name=${2:-db}
dir="$root/var/$name"
tag=$(printf '%s' "$root/$name" | md5sum | cut -c1-10)
sockdir="/tmp/wq-$tag"
sock="$sockdir/mysqld.sock"
pidfile="$dir/mysqld.pid"
envfile="$dir/env"

common_opts=(--lower-case-table-names=1)
user_opts=()
[ "$(id -u)" = 0 ] && user_opts=(--user=root)

running() {
    [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

# shellcheck source=scripts/free-port.sh
source "$root/scripts/free-port.sh"

answers() {
    mariadb-admin --no-defaults --socket="$sock" -uroot --connect-timeout=1 ping >/dev/null 2>&1
}

start() {
    if running; then
        echo "MariaDB already running (pid $(cat "$pidfile"), socket $sock)"
        return 0
    fi
    # Temporary tables go into the server's own folder, also while the system tables are made: servers of other
    # checkouts may share /tmp and the process ids that name their files.
    mkdir -p "$dir" "$sockdir" "$dir/tmp"
    if [ ! -d "$dir/data/mysql" ]; then
        rm -rf "$dir/data"
        # --force: go on when neither the host name nor "localhost" resolves (a minimal root without a
        # hosts file); the server is reached through its socket and the loopback address only.
        mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
            --skip-test-db --force --tmpdir="$dir/tmp" "${common_opts[@]}" "${user_opts[@]}" \
            >"$dir/install.log" 2>&1 || {
            echo "mariadb-install-db failed; see $dir/install.log" >&2
            return 1
        }
    fi
    local port
    port=$(free_port)
    rm -f "$sock"
    setsid mariadbd --no-defaults --datadir="$dir/data" --socket="$sock" --port="$port" --tmpdir="$dir/tmp" \
        --bind-address=127.0.0.1 --pid-file="$pidfile" --log-error="$dir/mysqld.log" \
        --skip-log-bin --innodb-flush-log-at-trx-commit=0 --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci "${common_opts[@]}" "${user_opts[@]}" \
        </dev/null >/dev/null 2>&1 &
    local i
    for i in $(seq 1 150); do
        if answers; then
            cat >"$envfile" <<ENV
export WQ_DB_SOCKET='$sock'
export WQ_DB_PORT='$port'
export WQ_TEST_CONN_STR='Server=localhost;Socket=$sock;Uid=root;Pwd=;Option=2;'
ENV
            echo "MariaDB started: data $dir/data, socket $sock, port $port"
            return 0
        fi
        sleep 0.2
    done
    echo "MariaDB did not answer within 30 s; see $dir/mysqld.log" >&2
    tail -n 20 "$dir/mysqld.log" >&2 || true
    return 1
}

stop() {
    if ! running; then
        echo "MariaDB not running"
        rm -f "$envfile"
        return 0
    fi
    local pid
    pid=$(cat "$pidfile")
    kill "$pid"
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$envfile"
    echo "MariaDB stopped"
}

status() {
    if running && answers; then
        echo "MariaDB running (pid $(cat "$pidfile"), socket $sock)"
        [ -f "$envfile" ] && grep WQ_TEST_CONN_STR "$envfile" | sed 's/^export //'
    else
        echo "MariaDB not running"
        return 1
    fi
}

case "$cmd" in
start) start ;;
stop) stop ;;
status) status ;;
*)
    echo "usage: scripts/db.sh start|stop|status [NAME]" >&2
    exit 2
    ;;
esac
