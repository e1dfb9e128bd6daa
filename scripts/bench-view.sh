#!/usr/bin/env bash
# ./wq bench view: a text page placing a list view of 20 records out of 10,000 (the pager above and below) through
# the view benchmark's server, with wrk, 64 connections, keep-alive, in one run: requests per second uncached (query
# cache on, page cache off), cached (page cache on), the plain text page of ./wq bench render (query cache on, page
# cache off) and the cached bytes of the list page as a static file; with the query cache off, the statements each
# request sends (the server's Questions) and the statements of one rendering that read the record table (a count
# and one paged SELECT with its LIMIT); then, query cache on, page cache off, a write before each request: (b) a new
# record of another form, a record table the page does not read, and (c) the title of a record the page shows; and,
# in the first run, the same list over an external lookup feed into the form (its records there: the lookup's finder
# reads once, nothing is sent) against the list page.
# Last, the shop's sale page: a sale view of 20 offers whose stock less what 2,000 baskets of 10,000 lines hold is
# read for each (query cache on, page cache off), with the stock reads of one rendering with the query cache off.
# WQ_BENCH_VIEW_ONLY=sale runs the sale page alone: its row, the plain text page it is measured against and the
# stock reads of one rendering (the default, empty, runs everything).
# Expects the private database server of ./wq bench (WQ_TEST_CONN_STR, WQ_DB_SOCKET) and the built programs.
set -euo pipefail

# shellcheck source=scripts/bench-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"

work=$(mktemp -d /tmp/wq-bench-view-XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a server program (view or render) with its arguments; sets server_pid, port, site, page, cookie (and
# lookup_page for the view server).
start() {
    local program=$1
    shift
    port=$(free_port)
    if [ "$program" = view ]; then
        taskset -c "$server_cpus" "$build/bench/view/wqview_bench" serve "$port" "$1" "$2" "$io_threads" "${3:-none}" \
            >"$work/server.out" 2>&1 &
    elif [ "$program" = sale ]; then
        taskset -c "$server_cpus" "$build/bench/view/wqview_bench" sale "$port" "$1" "$io_threads" \
            >"$work/server.out" 2>&1 &
    else
        taskset -c "$server_cpus" "$build/bench/render/wqrender_bench" serve "$port" "$1" "$io_threads" none \
            >"$work/server.out" 2>&1 &
    fi
    server_pid=$!
    for _ in $(seq 1 3000); do
        if grep -q '^READY ' "$work/server.out"; then
            read -r _ site page cookie lookup_page _ < <(grep '^READY ' "$work/server.out")
            return 0
        fi
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/server.out" >&2
    echo "the $program benchmark's server did not start" >&2
    exit 1
}

# The page through wrk with the statements it sends; sets rps, p99, statements.
measure_page() {
    local questions
    questions=$(status Questions)
    wrk_run "http://127.0.0.1:$port$page" -H "Cookie: $cookie"
    statements=$(awk -v a="$questions" -v b="$(status Questions)" -v n="$count" \
        'BEGIN { printf "%.1f", (n > 0 ? (b - a - 1) / n : 0) }')
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'
}

only=${WQ_BENCH_VIEW_ONLY:-}
if [ -n "$only" ] && [ "$only" != sale ]; then
    echo "WQ_BENCH_VIEW_ONLY is empty (every row) or sale" >&2
    exit 2
fi

pin_database
echo "wqhost: $io_threads I/O threads on cores $server_cpus; wrk: 4 threads, 64 connections on cores $wrk_cpus;" \
    "the database server on cores $db_cpus; ${duration} s a run"

if [ -z "$only" ]; then
    # ---- the list page: uncached (query cache on, page cache off), then cached (page cache on) and its static bytes
    start view 64 0
    curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$page" >"$work/list.html"
    grep -q 'Item 00020' "$work/list.html" || { echo "the list page does not show its records" >&2; exit 1; }
    measure_page
    uncached_rps=$rps uncached_p99=$p99 uncached_statements=$statements
    list_page=$page
    page=$lookup_page
    curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$page" >"$work/lookup.html"
    grep -q 'Item 00020' "$work/lookup.html" || { echo "the lookup list page does not show its records" >&2; exit 1; }
    measure_page
    lookup_rps=$rps lookup_p99=$p99 lookup_statements=$statements
    page=$list_page
    stop_server
    start view 64 64
    curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$page" >"$site/static.html"
    bytes=$(wc -c <"$site/static.html")
    measure_page
    cached_rps=$rps cached_p99=$p99 cached_statements=$statements
    wrk_run "http://127.0.0.1:$port/static.html"
    static_rps=$rps static_p99=$p99
    stop_server

    # ---- the query cache off: the statements of each request
    start view 0 0
    measure_page
    off_rps=$rps off_p99=$p99 off_statements=$statements
    stop_server

    # ---- (b) and (c): a write before each request, query cache on, page cache off
    start view 64 0 unrelated
    measure_page
    unrelated_rps=$rps unrelated_p99=$p99 unrelated_statements=$statements
    stop_server
    start view 64 0 related
    measure_page
    related_rps=$rps related_p99=$p99 related_statements=$statements
    stop_server
fi

# ---- the plain text page of ./wq bench render
start render 64
measure_page
plain_rps=$rps plain_p99=$p99 plain_statements=$statements
stop_server

# ---- the sale page: 20 offers, their stock less what the baskets hold, uncached (query cache on, page cache off)
start sale 64
curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port$page" >"$work/sale.html"
grep -q 'Product 20' "$work/sale.html" || { echo "the sale page does not show its offers" >&2; exit 1; }
measure_page
sale_rps=$rps sale_p99=$p99 sale_statements=$statements
stop_server
"$build/bench/view/wqview_bench" sale-statements >"$work/sale-statements.out" 2>"$work/sale-statements.err" ||
    { cat "$work/sale-statements.err" >&2; exit 1; }

# ---- the statements of one rendering that read the record table, query cache off
if [ -z "$only" ]; then
    "$build/bench/view/wqview_bench" statements 0 >"$work/statements.out" 2>"$work/statements.err" ||
        { cat "$work/statements.err" >&2; exit 1; }
fi

row() {
    printf '%-46s %12s %10s %12s\n' "$@"
}
if [ -n "$only" ]; then
    printf '\n%-46s %12s %10s %12s\n' "run" "requests/s" "p99" "statements"
    row "sale page of 20 offers uncached (query cache on)" "$sale_rps" "$sale_p99" "$sale_statements"
    row "plain text page of ./wq bench render" "$plain_rps" "$plain_p99" "$plain_statements"
    echo
    echo "sale page uncached / plain text page (goal 0.5):  $(ratio "$sale_rps" "$plain_rps")"
else
    printf '\n%-46s %12s %10s %12s\n' "run (list page, $bytes bytes)" "requests/s" "p99" "statements"
    row "list page uncached (query cache on)" "$uncached_rps" "$uncached_p99" "$uncached_statements"
    row "list over a lookup feed uncached" "$lookup_rps" "$lookup_p99" "$lookup_statements"
    row "list page cached (page cache on)" "$cached_rps" "$cached_p99" "$cached_statements"
    row "list page, query cache off" "$off_rps" "$off_p99" "$off_statements"
    row "(b) uncached, an unrelated record each request" "$unrelated_rps" "$unrelated_p99" "$unrelated_statements"
    row "(c) uncached, a listed record saved each request" "$related_rps" "$related_p99" "$related_statements"
    row "sale page of 20 offers uncached (query cache on)" "$sale_rps" "$sale_p99" "$sale_statements"
    row "plain text page of ./wq bench render" "$plain_rps" "$plain_p99" "$plain_statements"
    row "the cached bytes as a static file" "$static_rps" "$static_p99" "-"
    echo
    echo "uncached / plain text page (goal at least 0.5):   $(ratio "$uncached_rps" "$plain_rps")"
    echo "cached / static file (goal at least 0.33):        $(ratio "$cached_rps" "$static_rps")"
    echo "lookup feed list / uncached (goal at least 0.85): $(ratio "$lookup_rps" "$uncached_rps")"
    echo "sale page uncached / plain text page (goal 0.5):  $(ratio "$sale_rps" "$plain_rps")"
    echo "(b) unrelated write / uncached:                   $(ratio "$unrelated_rps" "$uncached_rps")"
    echo "(c) related write / uncached:                     $(ratio "$related_rps" "$uncached_rps")"
    echo "statements of one rendering, query cache off: $(sed -n 's/^STATEMENTS //p' "$work/statements.out")," \
        "those reading the record table:"
    sed -n 's/^RECORDS /  /p' "$work/statements.out"
fi
echo "statements of one rendering of the sale page, query cache off:" \
    "$(sed -n 's/^STATEMENTS //p' "$work/sale-statements.out"), stock reads:" \
    "$(grep -c '^STOCK ' "$work/sale-statements.out")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
