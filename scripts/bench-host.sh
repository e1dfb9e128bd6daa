#!/usr/bin/env bash
# ./wq bench host: the HTTP host over loopback with wrk, 64 connections, keep-alive, no compression.
#   (a) a 30 KB static HTML file of a site folder through wqhost against the same file through a private nginx
#       with as many worker processes as wqhost has I/O threads and its access log off; then wqhost again with the
#       site's access log on;
#   (b) a page that opens a Visit for the site, runs one SELECT and shuts down, with the connection pool and
#       without it: requests per second, p99 latency, the statements each visit sends (the server's Questions) and
#       the connections it makes (Connections).
# Expects the private database server of ./wq bench (WQ_TEST_CONN_STR, WQ_DB_SOCKET) and the built programs.
set -euo pipefail

# shellcheck source=scripts/bench-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/bench-common.sh"

work=$(mktemp -d /tmp/wq-bench-host-XXXXXX)
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Starts wqhost_bench with a pool size and a log type and waits until it serves; sets server_pid, port, site.
# A port another program took meanwhile is given up for the next free one.
start_server() {
    local attempt
    for attempt in 1 2 3 4 5; do
        port=$(free_port)
        taskset -c "$server_cpus" "$build/bench/host/wqhost_bench" "$port" "$1" "$2" "$io_threads" \
            >"$work/server.out" 2>&1 &
        server_pid=$!
        for _ in $(seq 1 600); do
            if grep -q '^READY ' "$work/server.out"; then
                site=$(sed -n 's/^READY //p' "$work/server.out")
                return 0
            fi
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.1
        done
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
        grep -q "cannot be listened on" "$work/server.out" || break
    done
    cat "$work/server.out" >&2
    echo "wqhost_bench did not start" >&2
    exit 1
}

stop_server() {
    kill "$server_pid"
    wait "$server_pid" || true
    server_pid=""
}

# wrk against a URL; sets rps, p99 and count (the requests made).
measure() {
    local out
    out=$(taskset -c "$wrk_cpus" wrk -t4 -c64 -d"${duration}s" --latency "$1")
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    count=$(awk '/requests in/ {print $1}' <<<"$out")
    if grep -q "Non-2xx\|Socket errors" <<<"$out"; then
        echo "warning for $1: $(grep 'Non-2xx\|Socket errors' <<<"$out" | tr '\n' ' ')" >&2
    fi
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

echo "wqhost: $io_threads I/O threads on cores $server_cpus; wrk: 4 threads, 64 connections on cores $wrk_cpus;" \
    "${duration} s a run"

# ---- (a) the static file: wqhost with the access log off, then on
start_server 32 0
mkdir -p "$work/static"
cp "$site/page30k.html" "$work/static/"
measure "http://127.0.0.1:$port/page30k.html"
host_rps=$rps host_p99=$p99
stop_server
start_server 32 1
measure "http://127.0.0.1:$port/page30k.html"
log_rps=$rps log_p99=$p99
stop_server

nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
user_line=""
[ "$(id -u)" = 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes $io_threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    keepalive_timeout 15s;
    gzip off;
    types { text/html html; }
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/static;
    }
}
CONF
taskset -c "$server_cpus" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && break
    sleep 0.1
done
measure "http://127.0.0.1:$nginx_port/page30k.html"
nginx_rps=$rps nginx_p99=$p99
kill "$nginx_pid"
wait "$nginx_pid" 2>/dev/null || true
nginx_pid=""

# ---- (b) the page: with the pool, then without
page() {
    start_server "$1" 0
    local questions connections
    questions=$(status Questions)
    connections=$(status Connections)
    measure "http://127.0.0.1:$port/probe.wq"
    # The status queries themselves count one statement and one connection each.
    statements=$(awk -v a="$questions" -v b="$(status Questions)" -v n="$count" \
        'BEGIN { printf "%.2f", (n > 0 ? (b - a - 2) / n : 0) }')
    connects=$(awk -v a="$connections" -v b="$(status Connections)" -v n="$count" \
        'BEGIN { printf "%.3f", (n > 0 ? (b - a - 2) / n : 0) }')
    stop_server
}
page 32
pooled_rps=$rps pooled_p99=$p99 pooled_statements=$statements pooled_connects=$connects
page 0
unpooled_rps=$rps unpooled_p99=$p99 unpooled_statements=$statements unpooled_connects=$connects

printf '\n%-38s %12s %10s %22s\n' "run" "requests/s" "p99" "statements (connects)"
printf '%-38s %12s %10s %22s\n' "(a) static 30 KB, wqhost, log off" "$host_rps" "$host_p99" "-"
printf '%-38s %12s %10s %22s\n' "(a) static 30 KB, nginx, log off" "$nginx_rps" "$nginx_p99" "-"
printf '%-38s %12s %10s %22s\n' "(a) static 30 KB, wqhost, log on" "$log_rps" "$log_p99" "-"
printf '%-38s %12s %10s %22s\n' "(b) visit page, pooled" "$pooled_rps" "$pooled_p99" \
    "$pooled_statements ($pooled_connects)"
printf '%-38s %12s %10s %22s\n' "(b) visit page, not pooled" "$unpooled_rps" "$unpooled_p99" \
    "$unpooled_statements ($unpooled_connects)"
echo
echo "wqhost / nginx (goal at least 0.7):       $(ratio "$host_rps" "$nginx_rps")"
echo "pooled / not pooled (goal at least 2.5):  $(ratio "$pooled_rps" "$unpooled_rps")"
