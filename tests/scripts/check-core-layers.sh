#!/bin/sh
# The base of the core (the request layer and the common helpers) includes no header of another core folder: the
# subsystems build on the base, never the other way round, and the visit's wiring (core/visit) sits above them all.
# Prints every include that breaks the rule and fails when there is one.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"core/' core/request core/common |
    grep -vE '"core/(request|common)/' || true)
if [ -n "$found" ]; then
    echo "core's base includes headers of the folders above it:"
    echo "$found"
    exit 1
fi
echo "core's base includes only itself and the platform"
