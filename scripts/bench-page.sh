#!/usr/bin/env bash
# ./wq bench page: a cached text page against the same bytes as a static file, through one wqhost, over loopback
# with wrk, 64 connections, keep-alive, one visitor's fixed cookies. The site keeps its pages for 10 minutes; the
# first request stores the page, every later one comes from the page cache (and, for Page.Configure, the query
# cache). The visitor's cookies (its anonymous id and first referrer, signed) come from the server. Prints requests
# per second, p99 latency, the statements (the server's Questions) and connections (Connections) per request of each
# run (the page's statements are the page-hit writer's) and the CPU time wqhost spent per request, which a busy
# machine changes less than the rates; then the same page under a name whose hits are not counted (hit recording
# off; both twice in turn, the quicker run of each shown), the page hits served (the answers of the counted page),
# handed to the writer, written and not kept, and the load average. The database server runs on the cores the host
# and wrk leave, so that the hits' writing does not take the host's cores.
# Expects the private database server of ./wq bench (WQ_TEST_CONN_STR, WQ_DB_SOCKET) and the built programs.
set -euo pipefail

# shellcheck source=scripts/bench-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"

work=$(mktemp -d /tmp/wq-bench-page-XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

for attempt in 1 2 3 4 5; do
    port=$(free_port)
    taskset -c "$server_cpus" "$build/bench/page/wqpage_bench" "$port" "$io_threads" >"$work/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 600); do
        grep -q '^READY ' "$work/server.out" && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q '^READY ' "$work/server.out" && break
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
    grep -q "cannot be listened on" "$work/server.out" || break
done
if [ -z "$server_pid" ]; then
    cat "$work/server.out" >&2
    echo "wqpage_bench did not start" >&2
    exit 1
fi
read -r page_path static_path uncounted_path < <(sed -n 's/^READY //p' "$work/server.out")
for _ in $(seq 1 50); do
    grep -q '^COOKIE ' "$work/server.out" && break
    sleep 0.1
done
cookie="Cookie: $(sed -n 's/^COOKIE //p' "$work/server.out")"

# The CPU time wqhost has used so far (all its threads), in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$server_pid/stat"
}

# wrk against a URL with the visitor's cookies; sets rps, p99, count, the statements and connections per request
# and the host's CPU time per request (cpu, in µs, the hit writer's included).
measure() {
    local questions connections calls=2 ticks
    questions=$(status Questions)
    connections=$(status Connections)
    ticks=$(cpu_ticks)
    wrk_run "$1" -H "$cookie"
    cpu=$(awk -v a="$ticks" -v b="$(cpu_ticks)" -v n="$count" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.0f", (n > 0 ? (b - a) * 1000000 / hz / n : 0) }')
    # the hits of the last requests are still being written: wait until the statements stop
    local before after
    after=$(status Questions)
    calls=$((calls + 1))
    for _ in $(seq 1 100); do
        sleep 0.2
        before=$after
        after=$(status Questions)
        calls=$((calls + 1))
        [ "$before" = "$after" ] && break
    done
    # the status queries themselves count one statement and one connection each (the last one's own included)
    statements=$(awk -v a="$questions" -v b="$(status Questions)" -v n="$count" -v c="$calls" \
        'BEGIN { printf "%.3f", (n > 0 ? (b - a - c - 1) / n : 0) }')
    connects=$(awk -v a="$connections" -v b="$(status Connections)" -v n="$count" -v c="$calls" \
        'BEGIN { printf "%.4f", (n > 0 ? (b - a - c - 1) / n : 0) }')
}

# the visitor's first request stores the page (and is a counted hit)
curl -s -o "$work/first.html" -H "$cookie" "http://127.0.0.1:$port$page_path"
curl -s -o "$work/uncounted.html" -H "$cookie" "http://127.0.0.1:$port$uncounted_path"
curl -s -o "$work/static.html" "http://127.0.0.1:$port$static_path"
if ! cmp -s "$work/first.html" "$work/static.html"; then
    echo "the page and the static file differ" >&2
    exit 1
fi

pin_database
echo "wqhost: $io_threads I/O threads on cores $server_cpus; wrk: 4 threads, 64 connections on cores $wrk_cpus;" \
    "the database server on cores $db_cpus; ${duration} s a run; $(wc -c <"$work/static.html") bytes an answer"
# the page with and without hit recording, twice in turn: the quicker run of each counts, the other one most likely
# met a neighbour's load
page_rps=0 off_rps=0 served=1
for round in 1 2; do
    measure "http://127.0.0.1:$port$page_path"
    served=$((served + count))
    if awk -v a="$rps" -v b="$page_rps" 'BEGIN { exit !(a > b) }'; then
        page_rps=$rps page_p99=$p99 page_statements=$statements page_connects=$connects page_cpu=$cpu
    fi
    measure "http://127.0.0.1:$port$uncounted_path"
    if awk -v a="$rps" -v b="$off_rps" 'BEGIN { exit !(a > b) }'; then
        off_rps=$rps off_p99=$p99 off_statements=$statements off_connects=$connects off_cpu=$cpu
    fi
done
measure "http://127.0.0.1:$port$static_path"
static_rps=$rps static_p99=$p99 static_statements=$statements static_connects=$connects static_cpu=$cpu

printf '\n%-36s %12s %10s %16s %14s %12s\n' "run" "requests/s" "p99" "statements/req" "connects/req" "CPU µs/req"
printf '%-36s %12s %10s %16s %14s %12s\n' "cached text page" "$page_rps" "$page_p99" "$page_statements" \
    "$page_connects" "$page_cpu"
printf '%-36s %12s %10s %16s %14s %12s\n' "cached text page, hits not recorded" "$off_rps" "$off_p99" \
    "$off_statements" "$off_connects" "$off_cpu"
printf '%-36s %12s %10s %16s %14s %12s\n' "the same bytes as a static file" "$static_rps" "$static_p99" \
    "$static_statements" "$static_connects" "$static_cpu"
stop_server
echo
read -r handed written not_kept spilled spill_left < <(sed -n 's/^HITS //p' "$work/server.out")
echo "page hits: $served served, $handed handed to the writer, $written written, $not_kept not kept (goal 0);" \
    "$spilled batches spilled to the disk, $spill_left left unwritten"
echo "cached page with hits / without (goal at least 0.95): $(awk -v a="$page_rps" -v b="$off_rps" \
    'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
echo "cached page / static file (goal at least 0.33): $(awk -v a="$page_rps" -v b="$static_rps" \
    'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
