#!/usr/bin/env bash
# ./wq bench host: the HTTP host over loopback with wrk, 64 connections, keep-alive, no compression.
#   (a) a 30 KB static HTML file of a site folder through wqhost against the same file through a private nginx
#       with as many worker processes as wqhost has I/O threads and its access log off; then wqhost again with the
#       site's access log on, and the answers wrk counted against the rows the log was handed, wrote and reported
#       as not written;
#   (b) a page that opens a Visit for the site, runs one SELECT and shuts down, with the connection pool and
#       without it, over the server's Unix socket (WQ_TEST_CONN_STR) and over TCP to 127.0.0.1 (WQ_DB_PORT):
#       requests per second, p99 latency, the statements each visit sends (the server's Questions), the
#       connections it makes (Connections) and the CPU time a request costs wqhost and the database server; a page
#       that only writes a word gives the host's own cost.
# The load average before and after is printed: the ratios are only as steady as the machine is quiet.
# Expects the private database server of ./wq bench (WQ_TEST_CONN_STR, WQ_DB_SOCKET, WQ_DB_PORT) and the built
# programs.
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

# The CPU time (user and system, all threads) a process has used, in microseconds.
cpu_us() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.0f", ($12 + $13) * 1000000 / hz }' "/proc/$1/stat"
}
db_pid=$(cat "$(mariadb --no-defaults --socket="$WQ_DB_SOCKET" -uroot -N -B -e 'SELECT @@pid_file')")

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

echo "wqhost: $io_threads I/O threads on cores $server_cpus; wrk: 4 threads, 64 connections on cores $wrk_cpus;" \
    "${duration} s a run; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- (a) the static file: wqhost with the access log off, then on
start_server 32 0
mkdir -p "$work/static"
cp "$site/page30k.html" "$work/static/"
wrk_run "http://127.0.0.1:$port/page30k.html"
host_rps=$rps host_p99=$p99
stop_server
start_server 32 1
wrk_run "http://127.0.0.1:$port/page30k.html"
log_rps=$rps log_p99=$p99 log_count=$count
stop_server
read -r log_handed log_written log_lost log_rows < <(sed -n 's/^LOG //p' "$work/server.out")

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
wrk_run "http://127.0.0.1:$nginx_port/page30k.html"
nginx_rps=$rps nginx_p99=$p99
kill "$nginx_pid"
wait "$nginx_pid" 2>/dev/null || true
nginx_pid=""

# ---- (b) the page: with the pool, then without, over each transport; first the host's own cost
socket_conn_str=$WQ_TEST_CONN_STR
tcp_conn_str="Server=127.0.0.1;Port=$WQ_DB_PORT;Uid=root;Pwd=;Option=2;"

# Measures a page of a server started with pool size $1; sets rps, p99, statements, connects, host_cpu, db_cpu.
page() {
    start_server "$1" 0
    local questions connections host0 db0
    questions=$(status Questions)
    connections=$(status Connections)
    host0=$(cpu_us "$server_pid")
    db0=$(cpu_us "$db_pid")
    wrk_run "http://127.0.0.1:$port/$2"
    host_cpu=$(awk -v a="$host0" -v b="$(cpu_us "$server_pid")" -v n="$count" 'BEGIN { printf "%.0f", (b - a) / n }')
    db_cpu=$(awk -v a="$db0" -v b="$(cpu_us "$db_pid")" -v n="$count" 'BEGIN { printf "%.0f", (b - a) / n }')
    # The status queries themselves count one statement and one connection each.
    statements=$(awk -v a="$questions" -v b="$(status Questions)" -v n="$count" \
        'BEGIN { printf "%.2f", (n > 0 ? (b - a - 2) / n : 0) }')
    connects=$(awk -v a="$connections" -v b="$(status Connections)" -v n="$count" \
        'BEGIN { printf "%.3f", (n > 0 ? (b - a - 2) / n : 0) }')
    stop_server
}
rows=()
add_row() {
    rows+=("$(printf '%-38s %12s %10s %22s %14s' "$1" "$rps" "$p99" "$statements ($connects)" "$host_cpu / $db_cpu")")
}
page 32 bare.wq
add_row "(b) page without a visit"
for transport in socket tcp; do
    if [ "$transport" = socket ]; then export WQ_TEST_CONN_STR=$socket_conn_str; else export WQ_TEST_CONN_STR=$tcp_conn_str; fi
    page 32 probe.wq
    add_row "(b) visit page, pooled, $transport"
    pooled_rps=$rps
    page 0 probe.wq
    add_row "(b) visit page, not pooled, $transport"
    printf -v "ratio_$transport" '%s' "$(ratio "$pooled_rps" "$rps")"
done
export WQ_TEST_CONN_STR=$socket_conn_str

printf '\n%-38s %12s %10s %22s %14s\n' "run" "requests/s" "p99" "statements (connects)" "CPU us host/db"
printf '%-38s %12s %10s %22s %14s\n' "(a) static 30 KB, wqhost, log off" "$host_rps" "$host_p99" "-" "-"
printf '%-38s %12s %10s %22s %14s\n' "(a) static 30 KB, nginx, log off" "$nginx_rps" "$nginx_p99" "-" "-"
printf '%-38s %12s %10s %22s %14s\n' "(a) static 30 KB, wqhost, log on" "$log_rps" "$log_p99" "-" "-"
printf '%s\n' "${rows[@]}"
echo
echo "access log: $log_count answers counted by wrk, $log_handed rows handed to the log, $log_written written" \
    "($log_rows in the table), $log_lost not written and reported"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "wqhost / nginx (goal at least 0.7):                    $(ratio "$host_rps" "$nginx_rps")"
echo "pooled / not pooled over the socket (goal at least 2.5): $ratio_socket"
echo "pooled / not pooled over TCP:                            $ratio_tcp"
