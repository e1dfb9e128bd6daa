#!/usr/bin/env bash
# Shared by the HTTP benchmarks (bench-host.sh, bench-page.sh, bench-render.sh), sourced after `set -euo pipefail`:
# the checkout and build folders, the run's length, the cores of the servers (the first WQ_BENCH_IO_THREADS) and of
# wrk (the four after them; WQ_BENCH_FIRST_CPU moves both up, so that two benchmarks can share a machine), free_port, `status NAME`, a counter of the private database server (Questions:
# statements received; Connections: connections made), read on a connection of its own, `wrk_run URL [WRK ARGS]`
# and `stop_server` (the server whose pid is in server_pid); `pin_database` moves the private database server onto
# the cores neither the host nor wrk has (db_cpus), so that its work does not land on theirs.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
io_threads=${WQ_BENCH_IO_THREADS:-4}
duration=${WQ_BENCH_SECONDS:-10}
last=$(($(nproc) - 1))
first_cpu=${WQ_BENCH_FIRST_CPU:-0}
server_cpus="$first_cpu-$((first_cpu + io_threads - 1))"
wrk_first=$((first_cpu + io_threads < last ? first_cpu + io_threads : last))
wrk_last=$((wrk_first + 3 < last ? wrk_first + 3 : last))
wrk_cpus="$wrk_first-$wrk_last"
# (WQ_BENCH_DB_CPUS, a taskset list, names the database server's cores instead: "13,14" starves it on two)
db_cpus=${WQ_BENCH_DB_CPUS:-$(awk -v last="$last" -v a="$first_cpu" -v b="$wrk_last" \
    'BEGIN { for (c = 0; c <= last; c++) if (c < a || c > b) { printf "%s%d", (n++ ? "," : ""), c } }')}

# shellcheck source=scripts/free-port.sh
source "$root/scripts/free-port.sh"

status() {
    mariadb --no-defaults --socket="$WQ_DB_SOCKET" -uroot -N -B -e "SHOW GLOBAL STATUS LIKE '$1'" | cut -f2
}

# wrk against a URL on the wrk cores, 64 connections; sets rps, p99 and count (the requests made), and warns of
# answers other than 2xx and socket errors. Further arguments go to wrk (a cookie header, …).
wrk_run() {
    local url=$1 out
    shift
    out=$(taskset -c "$wrk_cpus" wrk -t4 -c64 -d"${duration}s" --latency "$@" "$url")
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    count=$(awk '/requests in/ {print $1}' <<<"$out")
    if grep -q "Non-2xx\|Socket errors" <<<"$out"; then
        echo "warning for $url: $(grep 'Non-2xx\|Socket errors' <<<"$out" | tr '\n' ' ')" >&2
    fi
}

pin_database() {
    local pid
    pid=$(cat "$(mariadb --no-defaults --socket="$WQ_DB_SOCKET" -uroot -N -B -e 'SELECT @@pid_file')")
    if [ -n "$db_cpus" ]; then
        taskset -a -p -c "$db_cpus" "$pid" >/dev/null
    fi
}

stop_server() {
    kill "$server_pid"
    wait "$server_pid" || true
    server_pid=""
}
