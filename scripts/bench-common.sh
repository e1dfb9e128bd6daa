#!/usr/bin/env bash
# Shared by the HTTP benchmarks (bench-host.sh, bench-page.sh, bench-render.sh), sourced after `set -euo pipefail`:
# the checkout and build folders, the run's length, the cores of the servers (the first WQ_BENCH_IO_THREADS) and of
# wrk (the four after them), free_port, and `status NAME`, a counter of the private database server (Questions:
# statements received; Connections: connections made), read on a connection of its own.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
io_threads=${WQ_BENCH_IO_THREADS:-4}
duration=${WQ_BENCH_SECONDS:-10}
last=$(($(nproc) - 1))
server_cpus="0-$((io_threads - 1))"
wrk_first=$((io_threads < last ? io_threads : last))
wrk_last=$((wrk_first + 3 < last ? wrk_first + 3 : last))
wrk_cpus="$wrk_first-$wrk_last"

# shellcheck source=scripts/free-port.sh
source "$root/scripts/free-port.sh"

status() {
    mariadb --no-defaults --socket="$WQ_DB_SOCKET" -uroot -N -B -e "SHOW GLOBAL STATUS LIKE '$1'" | cut -f2
}
