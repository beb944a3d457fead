#!/usr/bin/env bash
# Sets up, builds and starts the headless editor host on a project (default: the sample project).
# Usage: Scripts/run-editor.sh [ProjectDir]
set -euo pipefail
Root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$Root/Scripts/setup.sh" "$Root/build"
exec "$Root/build/Programs/SorvanixEditor/SorvanixEditor" "${1:-$Root/Samples/DemoProject}"
