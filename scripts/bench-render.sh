#!/usr/bin/env bash
# ./wq bench render: a rendered text page (layout with a navigation zone and a text zone, two texts; page cache off)
# through wqhost against the same bytes as a static file of the same host, with wrk, 64 connections, keep-alive:
# requests per second with the query cache on (64 MB, as shipped) and off, the statements each page sends (the
# server's Questions), the site's log-on page for a returning visitor and for first visits (no cookies) with the
# query cache on, the host's resident memory after the runs, and the allocations, bytes allocated and CPU time
# per rendering in the process (a counting allocator), with the query cache on and off; then the page with the query
# cache on and a write through DB before each request, (b) to a table the page does not read (a record table of the
# site, as a form's record saved; and, the other unrelated write, a hit of another page handed to the hit writer)
# and (c) to one it reads (the page's text), each against the warm page (a); a text page holding a site tree over
# 200 pages in three levels against the text page of its own run (query cache on); (d) the
# statements of one rendering (total, distinct, by kind) cold (query cache off), after the related write and warm
# (in the process, from the server's general log); the host's CPU time (all its threads) per cold rendering, through
# wqhost with the query cache off; the growth of the host's resident memory over a run of first visits of the log-on
# page with the query cache off and with 32 MB, and the growth per configured MB (what the cache took beyond its
# size); last the load average, since the machine may be shared.
# With WQ_BENCH_RENDER_ROWS=tree only the site tree's two rows run (its text page and the tree page) with their ratio.
# Expects the private database server of ./wq bench (WQ_TEST_CONN_STR, WQ_DB_SOCKET) and the built programs.
set -euo pipefail

# shellcheck source=scripts/bench-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"

work=$(mktemp -d /tmp/wq-bench-render-XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the server with a query cache size; sets server_pid, port, site, page, cookie (the signed user id of a
# returning visitor) and logon (the log-on page's path).
start_server() {
    port=$(free_port)
    taskset -c "$server_cpus" "$build/bench/render/wqrender_bench" serve "$port" "$1" \
        "$io_threads" "${2:-none}" >"$work/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 900); do
        if grep -q '^READY ' "$work/server.out"; then
            read -r _ site page cookie logon < <(grep '^READY ' "$work/server.out")
            return 0
        fi
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/server.out" >&2
    echo "wqrender_bench did not start" >&2
    exit 1
}

# wrk against a URL with the visitor's cookie.
measure() {
    wrk_run "$1" -H "Cookie: $cookie"
}

# The CPU time the host process has used so far (user and system), in clock ticks.
host_ticks() {
    awk '{ print $14 + $15 }' "/proc/$server_pid/stat"
}

# The host's resident memory in kB.
host_rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status"
}

# The page through wrk with the statements it sends and the host's CPU time per request; sets rps, p99,
# statements and host_cpu_us.
measure_page() {
    local questions ticks
    questions=$(status Questions)
    ticks=$(host_ticks)
    measure "http://127.0.0.1:$port$page"
    statements=$(awk -v a="$questions" -v b="$(status Questions)" -v n="$count" \
        'BEGIN { printf "%.1f", (n > 0 ? (b - a - 1) / n : 0) }')
    host_cpu_us=$(awk -v a="$ticks" -v b="$(host_ticks)" -v hz="$(getconf CLK_TCK)" -v n="$count" \
        'BEGIN { printf "%.1f", (n > 0 ? (b - a) * 1000000 / hz / n : 0) }')
}

# First visits of the log-on page (no cookies: each visit gets its anonymous id, and its statements are texts the
# cache has not seen) on a host with a query cache of $1 MB; sets growth_kb, what the host's resident memory grew.
first_visits_growth() {
    local before
    start_server "$1"
    curl -s -o /dev/null "http://127.0.0.1:$port$logon"
    before=$(host_rss_kb)
    wrk_run "http://127.0.0.1:$port$logon"
    growth_kb=$(($(host_rss_kb) - before))
    stop_server
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'
}

# A text page holding a site tree over 200 pages in three levels against the text page, same run, uncached
# (query cache on, page cache off); sets tree_plain_rps, tree_plain_p99, tree_rps and tree_p99.
tree_rows() {
    WQ_BENCH_TREE_PAGES=1 start_server 64
    tree_path=$(sed -n 's/^TREE //p' "$work/server.out")
    # the first renderings configure the layout and fill the caches, as on the server of the other runs
    curl -s -o /dev/null -H "Cookie: $cookie" "http://127.0.0.1:$port$page"
    curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$tree_path" | grep -q "Page 8.4.5" ||
        { echo "the site tree page does not show its 200 pages" >&2; exit 1; }
    measure_page
    tree_plain_rps=$rps tree_plain_p99=$p99
    measure "http://127.0.0.1:$port$tree_path"
    tree_rps=$rps tree_p99=$p99
    stop_server
}

pin_database
echo "wqhost: $io_threads I/O threads on cores $server_cpus; wrk: 4 threads, 64 connections on cores $wrk_cpus;" \
    "the database server on cores $db_cpus; ${duration} s a run"

# WQ_BENCH_RENDER_ROWS=tree: only the site tree's two rows and their ratio (the text page of the same run).
if [ "${WQ_BENCH_RENDER_ROWS:-all}" = tree ]; then
    tree_rows
    printf '\n%-42s %12s %10s\n' "run" "requests/s" "p99"
    printf '%-42s %12s %10s\n' "text page, the site tree's run" "$tree_plain_rps" "$tree_plain_p99"
    printf '%-42s %12s %10s\n' "site tree of 200 pages in 3 levels" "$tree_rps" "$tree_p99"
    echo "site tree page / text page, same run (goal at least 0.5): $(ratio "$tree_rps" "$tree_plain_rps")"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

# ---- the query cache on: the page, the same bytes as a static file, the resident memory
start_server 64
curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$page" >"$site/static.html"
bytes=$(wc -c <"$site/static.html")
measure_page
on_rps=$rps on_p99=$p99 on_statements=$statements
measure "http://127.0.0.1:$port/static.html"
static_rps=$rps static_p99=$p99
# the log-on page for a returning visitor and for first visits (no cookies: each gets its anonymous id), in turn
measure "http://127.0.0.1:$port$logon"
logon_rps=$rps logon_p99=$p99
wrk_run "http://127.0.0.1:$port$logon"
first_rps=$rps first_p99=$p99
rss=$(awk '/^VmRSS:/ {print $2 " " $3}' "/proc/$server_pid/status")
stop_server

# ---- the query cache off
start_server 0
measure_page
off_rps=$rps off_p99=$p99 off_statements=$statements off_cpu_us=$host_cpu_us
stop_server

# ---- the query cache's growth: first visits with the cache off and with 32 MB
first_visits_growth 0
growth_off_kb=$growth_kb
first_visits_growth 32
growth_on_kb=$growth_kb

# ---- the query cache on, a write before each request: (b) to a table the page does not read, (c) to its text
start_server 64 unrelated
measure_page
unrelated_rps=$rps unrelated_p99=$p99 unrelated_statements=$statements
stop_server
start_server 64 pagehit
measure_page
pagehit_rps=$rps pagehit_p99=$p99 pagehit_statements=$statements
stop_server
start_server 64 related
measure_page
related_rps=$rps related_p99=$p99 related_statements=$statements
stop_server

# ---- the search results page (10 of 1,000 matching pages, by its GET link) against the text page, same run,
# uncached (query cache on, page cache off)
WQ_BENCH_SEARCH_PAGES=1000 start_server 64
search_path=$(sed -n 's/^SEARCH //p' "$work/server.out")
# the first renderings configure the layout and fill the caches, as on the server of the other runs
curl -s -o /dev/null -H "Cookie: $cookie" "http://127.0.0.1:$port$page"
curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$search_path" | grep -q "Results 1 - 10 of 1000" ||
    { echo "the search results page does not show 10 of 1000 results" >&2; exit 1; }
measure_page
search_plain_rps=$rps search_plain_p99=$p99
measure "http://127.0.0.1:$port$search_path"
search_rps=$rps search_p99=$p99
stop_server

tree_rows

# ---- (d) the statements of one rendering, in the process
statements_cold=$("$build/bench/render/wqrender_bench" statements 0 none | sed -n 's/^STATEMENTS //p')
statements_related=$("$build/bench/render/wqrender_bench" statements 64 related | sed -n 's/^STATEMENTS //p')
statements_warm=$("$build/bench/render/wqrender_bench" statements 64 none | sed -n 's/^STATEMENTS //p')

# ---- allocations and CPU time of one rendering in the process, with the query cache on and off
alloc_on=$("$build/bench/render/wqrender_bench" alloc 500 64 | sed -n 's/^ALLOC //p')
alloc_off=$("$build/bench/render/wqrender_bench" alloc 200 0 | sed -n 's/^ALLOC //p')

printf '\n%-42s %12s %10s %12s\n' "run ($bytes bytes)" "requests/s" "p99" "statements"
printf '%-42s %12s %10s %12s\n' "text page, query cache on" "$on_rps" "$on_p99" "$on_statements"
printf '%-42s %12s %10s %12s\n' "text page, query cache off" "$off_rps" "$off_p99" "$off_statements"
printf '%-42s %12s %10s %12s\n' "(b) on, an unrelated write each request" "$unrelated_rps" "$unrelated_p99" \
    "$unrelated_statements"
printf '%-42s %12s %10s %12s\n' "(b) on, another page's hit each request" "$pagehit_rps" "$pagehit_p99" \
    "$pagehit_statements"
printf '%-42s %12s %10s %12s\n' "(c) on, the page's text written each request" "$related_rps" "$related_p99" \
    "$related_statements"
printf '%-42s %12s %10s %12s\n' "the same bytes as a static file" "$static_rps" "$static_p99" "-"
printf '%-42s %12s %10s %12s\n' "log-on page, returning visitor" "$logon_rps" "$logon_p99" "-"
printf '%-42s %12s %10s %12s\n' "log-on page, first visits (no cookies)" "$first_rps" "$first_p99" "-"
printf '%-42s %12s %10s %12s\n' "text page, the search results' run" "$search_plain_rps" "$search_plain_p99" "-"
printf '%-42s %12s %10s %12s\n' "search results, 10 of 1,000 pages" "$search_rps" "$search_p99" "-"
printf '%-42s %12s %10s %12s\n' "text page, the site tree's run" "$tree_plain_rps" "$tree_plain_p99" "-"
printf '%-42s %12s %10s %12s\n' "site tree of 200 pages in 3 levels" "$tree_rps" "$tree_p99" "-"
echo
echo "log-on page, first visits / returning visitor (goal at least 0.5): $(ratio "$first_rps" "$logon_rps")"
echo "rendered / static, query cache on (goal at least 0.05): $(ratio "$on_rps" "$static_rps")"
echo "(b) unrelated write / (a) warm (goal at least 0.8):       $(ratio "$unrelated_rps" "$on_rps")"
echo "(b) another page's hit / (a) warm (goal at least 0.8):    $(ratio "$pagehit_rps" "$on_rps")"
echo "(c) related write / (a) warm (goal at least 0.12):        $(ratio "$related_rps" "$on_rps")"
echo "search results / text page, same run (goal at least 0.5): $(ratio "$search_rps" "$search_plain_rps")"
echo "site tree page / text page, same run (goal at least 0.5): $(ratio "$tree_rps" "$tree_plain_rps")"
for run in cold related warm; do
    statements_var="statements_$run"
    read -r total distinct kinds <<<"${!statements_var}"
    echo "(d) statements of one rendering, $run: $total in all, $distinct distinct ($kinds)"
done
echo "rendered / static, query cache off:                     $(ratio "$off_rps" "$static_rps")"
echo "host resident memory after the runs:                     $rss"
echo "host CPU per cold rendering (query cache off, all its threads): $off_cpu_us µs"
echo "first visits, host growth: query cache off $((growth_off_kb / 1024)) MB, 32 MB $((growth_on_kb / 1024)) MB"
echo "query cache growth per configured MB (goal at most 1.3):  $(awk -v a="$growth_off_kb" -v b="$growth_on_kb" \
    'BEGIN { printf "%.2f", (b - a) / 1024 / 32 }')"
for run in on off; do
    alloc_var="alloc_$run"
    read -r allocs alloc_bytes cpu_us <<<"${!alloc_var}"
    echo "per rendering in the process, query cache $run: $allocs allocations, $alloc_bytes bytes, $cpu_us µs CPU"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
