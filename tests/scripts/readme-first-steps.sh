#!/usr/bin/env bash
# The README's first steps, as a newcomer follows them: its two commands stand in its first 20 lines and ./wq takes
# "serve --port N" and WQ_PORT=N; the installation is set up as ./wq serve sets it up (wqsetup --check-port --port N
# into a root of its own, on the test's database server) and served by wqhost on a free port, which must print the
# README's address first; then the README's block of first steps runs as it stands (its port and "var/" turned into
# the test's), logging the webmaster in with curl and a cookie jar and out again; and every var/ path the README
# names is one the set-up made or one that ./wq or scripts/db.sh writes. So a README whose commands, address or
# paths no longer work fails here.
#   readme-first-steps.sh WQSETUP WQHOST
# The database server is CTest's resource "mariadb" (else WQ_TEST_CONN_STR); the set-up's databases are dropped
# before and after. Exit 0 passed, 1 failed, 77 skipped (no server, no curl).
set -euo pipefail

setup_program=$1
host_program=$2
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readme="$checkout/README.md"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

command -v curl >/dev/null || {
    echo "curl is not installed: skipped"
    exit 77
}
conn=${WQ_TEST_CONN_STR:-}
if [[ ${CTEST_RESOURCE_GROUP_0_MARIADB:-} =~ id:([^,]+) ]]; then
    variable="WQ_TEST_CONN_STR_${BASH_REMATCH[1]}"
    conn=${!variable:-$conn}
fi
[ -n "$conn" ] || {
    echo "no database server (run through ./wq test): skipped"
    exit 77
}
socket=$(sed -n 's/.*Socket=\([^;]*\).*/\1/p' <<<"$conn")
sql() { mariadb --no-defaults --socket="$socket" -uroot -N -e "$1"; }
drop_databases() {
    local name
    for name in $(sql "SELECT schema_name FROM information_schema.schemata WHERE schema_name REGEXP
                       '^wq_([0-9]+|wendquill|logs)\$'"); do
        sql "DROP DATABASE IF EXISTS $name"
    done
}

work=$(mktemp -d)
host_pid=
cleanup() {
    if [ -n "$host_pid" ]; then
        kill -TERM "$host_pid" 2>/dev/null || true
        wait "$host_pid" 2>/dev/null || true
    fi
    drop_databases || true
    rm -rf "$work"
}
trap cleanup EXIT
drop_databases

# The two commands, in the first 20 lines; ./wq refuses a port that is none (before it does anything).
head -n 20 "$readme" | grep -q '^\./wq serve' || fail "README.md: no ./wq serve in its first 20 lines"
head -n 20 "$readme" | grep -q '^\./wq test' || fail "README.md: no ./wq test in its first 20 lines"
head -n 20 "$readme" | grep -q '\./wq serve --port' || fail "README.md: no ./wq serve --port in its first 20 lines"
answer=$("$checkout/wq" serve --port 0 2>&1) && fail "./wq serve --port 0 was taken"
grep -q 'not a number from 1 to 65535' <<<"$answer" || fail "./wq serve --port 0 said: $answer"
answer=$(WQ_PORT=abc "$checkout/wq" serve 2>&1) && fail "WQ_PORT=abc ./wq serve was taken"
grep -q '"abc"' <<<"$answer" || fail "WQ_PORT=abc ./wq serve said: $answer"

# The README's block of first steps: the fenced block that begins with the line "# The first steps".
steps=$(awk '/^```/ { if (inside) exit; fence = 1; next } fence && /^# The first steps/ { inside = 1 }
             fence { fence = 0 } inside { print }' "$readme")
[ -n "$steps" ] || fail "README.md has no block beginning \"# The first steps\""
grep -q '^port=8080' <<<"$steps" || fail "the first steps do not set port=8080 for the default port"

# The set-up and the host as ./wq serve runs them, on a free port.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
root="$work/var"
WQ_ROOT="$root" "$setup_program" --check-port --port "$port" "$conn" >"$work/setup.log" 2>&1 ||
    fail "the set-up failed: $(tail -n 5 "$work/setup.log")"
WQ_ROOT="$root" "$host_program" >"$work/host.log" 2>&1 &
host_pid=$!
for _ in $(seq 1 150); do
    grep -q "serving" "$work/host.log" && break
    kill -0 "$host_pid" 2>/dev/null || fail "wqhost ended: $(cat "$work/host.log")"
    sleep 0.2
done
grep -q "listening on http://localhost:$port/ (also http://127.0.0.1:$port/)" "$work/host.log" ||
    fail "wqhost did not print the README's address first: $(cat "$work/host.log")"
for address in "http://localhost:$port/" "http://127.0.0.1:$port/"; do
    status=$(curl -s -o "$work/page.html" -w '%{http_code}' "$address")
    [ "$status" = 200 ] && grep -q 'name="password"' "$work/page.html" || fail "$address answered $status"
done

# The steps as they stand, in a folder of their own (their cookie jar lands there), on the test's port and root.
mkdir "$work/shell"
output=$(cd "$work/shell" && sed -e "s/^port=8080/port=$port/" -e "s#var/#$root/#g" <<<"$steps" |
    bash -euo pipefail 2>&1) || fail "the first steps failed: $output"
grep -q "You are logged in." <<<"$output" || fail "the first steps did not log in: $output"
[ "$(tail -n 1 <<<"$output")" = 1 ] || fail "the first steps did not end logged out with the form back: $output"

# Every var/ path the README names: made by the set-up, or written by ./wq or scripts/db.sh.
for path in $(grep -o 'var/[A-Za-z0-9._/-]*[A-Za-z0-9_-]' "$readme" | sort -u); do
    name=${path#var/}
    [ -e "$root/$name" ] && continue
    grep -q "var/${name%%/*}" "$checkout/wq" "$checkout/scripts/db.sh" && continue
    grep -q "\"\$root/var/\$name\"\|\$root/var/\$1" "$checkout/scripts/db.sh" "$checkout/wq" && [ "${name%%/*}" = db ] &&
        continue
    fail "README.md names $path, which neither the set-up, ./wq nor scripts/db.sh makes"
done
echo "the README's first steps work"
