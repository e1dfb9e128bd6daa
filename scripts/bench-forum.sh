#!/usr/bin/env bash
# ./wq bench forum: the forum's pages through the forum benchmark's server (bench/forum, the forum's stand-in page
# body over a forum of 10,000 postings in 200 threads of 50), with wrk, 64 connections, keep-alive, each against the
# plain text page that the same program serves in the same run: the second page of a thread of 50 postings and the
# forum's search for a word that 20 postings hold, and the page "Find", a text page placing the site search list for
# a word that 20 of 10,000 text pages hold (for a visitor, so the permission joins run), uncached (query cache on,
# page cache off), then with the query cache off; with the statements each request sends (the server's Questions).
# Expects the private database server of ./wq bench (WQ_TEST_CONN_STR, WQ_DB_SOCKET) and the built programs.
set -euo pipefail

# shellcheck source=scripts/bench-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"

work=$(mktemp -d /tmp/wq-bench-forum-XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the server with the query cache of $1 MB; sets server_pid, port, site, thread, cookie, search, text, find.
start() {
    port=$(free_port)
    taskset -c "$server_cpus" "$build/bench/forum/wqforum_bench" serve "$port" "$1" "$io_threads" \
        >"$work/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 12000); do
        if grep -q '^READY ' "$work/server.out"; then
            read -r _ site thread cookie search text find _ < <(grep '^READY ' "$work/server.out")
            return 0
        fi
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/server.out" >&2
    echo "the forum benchmark's server did not start" >&2
    exit 1
}

# The path through wrk with the statements it sends; sets rps, p99, statements.
measure() {
    local questions
    questions=$(status Questions)
    wrk_run "http://127.0.0.1:$port$1" -H "Cookie: $cookie"
    statements=$(awk -v a="$questions" -v b="$(status Questions)" -v n="$count" \
        'BEGIN { printf "%.1f", (n > 0 ? (b - a - 1) / n : 0) }')
}

# The page answers 200 and holds the text.
check() {
    local answer
    answer=$(curl -s -w '\n%{http_code}' -H "Cookie: $cookie" "http://127.0.0.1:$port$1")
    if [ "$(tail -n1 <<<"$answer")" != 200 ] || ! grep -q "$2" <<<"$answer"; then
        head -c 2000 <<<"$answer" >&2
        echo "the page $1 does not answer 200 with \"$2\"" >&2
        exit 1
    fi
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'
}

pin_database
echo "wqforum_bench: $io_threads I/O threads on cores $server_cpus; wrk: 4 threads, 64 connections on cores" \
    "$wrk_cpus; the database server on cores $db_cpus; ${duration} s a run"

# ---- uncached: query cache on, page cache off
start 64
check "$thread" "Posting 20 of thread 1:"
check "$search" "1 - 10 of 20"
check "$text" "a paragraph of the kind a site shows"
check "$find" "Pond page 9501"
measure "$thread"
thread_rps=$rps thread_p99=$p99 thread_statements=$statements
measure "$search"
search_rps=$rps search_p99=$p99 search_statements=$statements
measure "$find"
find_rps=$rps find_p99=$p99 find_statements=$statements
measure "$text"
plain_rps=$rps plain_p99=$p99 plain_statements=$statements
stop_server

# ---- the query cache off (the checks first: the first request of a fresh server configures the site, which takes
# long over 10,000 pages, and would otherwise fall inside the first run)
start 0
check "$thread" "Posting 20 of thread 1:"
check "$search" "1 - 10 of 20"
check "$text" "a paragraph of the kind a site shows"
check "$find" "Pond page 9501"
measure "$thread"
thread_off_rps=$rps thread_off_p99=$p99 thread_off_statements=$statements
measure "$search"
search_off_rps=$rps search_off_p99=$p99 search_off_statements=$statements
measure "$find"
find_off_rps=$rps find_off_p99=$p99 find_off_statements=$statements
measure "$text"
plain_off_rps=$rps plain_off_p99=$p99 plain_off_statements=$statements
stop_server

printf '\n%-52s %12s %10s %12s\n' "run" "requests/s" "p99" "statements"
printf '%-52s %12s %10s %12s\n' "thread of 50 postings, page 2, uncached" "$thread_rps" "$thread_p99" \
    "$thread_statements"
printf '%-52s %12s %10s %12s\n' "forum search over 10,000 postings, uncached" "$search_rps" "$search_p99" \
    "$search_statements"
printf '%-52s %12s %10s %12s\n' "Find: site search over 10,000 pages, uncached" "$find_rps" "$find_p99" \
    "$find_statements"
printf '%-52s %12s %10s %12s\n' "plain text page of the same program, uncached" "$plain_rps" "$plain_p99" \
    "$plain_statements"
printf '%-52s %12s %10s %12s\n' "thread page 2, query cache off" "$thread_off_rps" "$thread_off_p99" \
    "$thread_off_statements"
printf '%-52s %12s %10s %12s\n' "forum search, query cache off" "$search_off_rps" "$search_off_p99" \
    "$search_off_statements"
printf '%-52s %12s %10s %12s\n' "Find, query cache off" "$find_off_rps" "$find_off_p99" \
    "$find_off_statements"
printf '%-52s %12s %10s %12s\n' "plain text page, query cache off" "$plain_off_rps" "$plain_off_p99" \
    "$plain_off_statements"
echo
echo "thread page uncached / plain text page (goal at least 0.5):  $(ratio "$thread_rps" "$plain_rps")"
echo "forum search uncached / plain text page (goal at least 0.5): $(ratio "$search_rps" "$plain_rps")"
echo "Find uncached / plain text page (goal at least 0.5):         $(ratio "$find_rps" "$plain_rps")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
