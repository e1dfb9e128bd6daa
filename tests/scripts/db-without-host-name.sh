#!/usr/bin/env bash
# scripts/db.sh starts its server on a machine whose host name does not resolve. The script runs in
# a private mount namespace where a hosts file that names neither the machine nor "localhost" lies
# over /etc/hosts; the machine's own files are not touched. A copy of the script works in a
# temporary folder, so nothing is left in the checkout. Exits 77 (skipped) where a private mount
# namespace or a bind mount is not permitted.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
script=${1:-$root/scripts/db.sh}
kSkipped=77

namespace=(unshare --mount --propagation private)
[ "$(id -u)" = 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
if ! command -v unshare >/dev/null || ! "${namespace[@]}" true 2>/dev/null; then
    echo "a private mount namespace is not permitted here: skipped"
    exit $kSkipped
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/checkout/scripts"
cp "$script" "$work/checkout/scripts/db.sh"
cp "$(dirname "$script")/free-port.sh" "$work/checkout/scripts/"  # db.sh sources it
printf '127.0.0.2 wq-not-this-machine\n' >"$work/hosts"

export WORK=$work SKIPPED=$kSkipped
rc=0
"${namespace[@]}" bash -euo pipefail -c '
    if ! mount --bind "$WORK/hosts" /etc/hosts 2>/dev/null; then
        echo "a bind mount is not permitted here: skipped"
        exit $SKIPPED
    fi
    for name in "$(uname -n)" localhost; do
        if getent hosts "$name" >/dev/null; then
            echo "note: $name still resolves (not through /etc/hosts)"
        fi
    done
    db="$WORK/checkout/scripts/db.sh"
    trap "\"\$db\" stop nohost >/dev/null 2>&1 || true" EXIT
    if ! "$db" start nohost; then
        cat "$WORK/checkout/var/nohost/install.log" >&2 || true
        exit 1
    fi
    source "$WORK/checkout/var/nohost/env"
    answer=$(mariadb --no-defaults --socket="$WQ_DB_SOCKET" -uroot -N -e "SELECT 6 * 7")
    [ "$answer" = 42 ] || { echo "the server answered \"$answer\"" >&2; exit 1; }
    "$db" stop nohost
' || rc=$?
tag=$(printf '%s' "$work/checkout/nohost" | md5sum | cut -c1-10)
rm -rf "/tmp/wq-$tag"
exit $rc
