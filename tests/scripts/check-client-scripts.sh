#!/usr/bin/env bash
# Every client script of the installation (install/wwwroot/v, and $1 when given instead) parses:
# `node --check` on each .js file. Node is not one of the project's packages; where it is missing
# the check is skipped (exit 77).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=${1:-$root/install/wwwroot/v}
kSkipped=77

if ! command -v node >/dev/null; then
    echo "node is not installed: skipped"
    exit $kSkipped
fi

count=0
failed=0
while IFS= read -r -d '' file; do
    count=$((count + 1))
    if ! node --check "$file"; then
        failed=$((failed + 1))
    fi
done < <(find "$folder" -name '*.js' -type f -print0 | sort -z)

if [ "$count" -eq 0 ]; then
    echo "no client scripts under $folder" >&2
    exit 1
fi
echo "$((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
