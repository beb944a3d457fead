#!/usr/bin/env bash
# Sets up and builds everything, then runs every test suite.
# Extra arguments go to ctest (for example: Scripts/test.sh -L json).
set -euo pipefail
Root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$Root/Scripts/setup.sh" "$Root/build"
cd "$Root/build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
