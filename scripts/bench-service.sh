#!/usr/bin/env bash
# ./wq bench service: the background service's rate over 1,000 queued Zip requests against one background pass of
# the host's kind over the same 1,000, its pickup delay when idle and its idle CPU time (scripts/bench-service.py
# says how each is measured). Expects the private database server of ./wq bench (WQ_TEST_CONN_STR) and the built
# programs.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/bench-service.py"
