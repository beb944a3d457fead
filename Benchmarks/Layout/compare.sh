#!/usr/bin/env bash
# Lays the benchmark graphs out with FormatNodes, elkjs and dagre and prints the comparison table
# (markdown) on standard output. Installs elkjs and dagre with npm at the versions that
# js/package-lock.json pins, once and again whenever the lock file changes.
# Usage: Benchmarks/Layout/compare.sh [build-dir] [timed runs per JavaScript program, default 7]
set -euo pipefail
Here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
Root="$(cd "$Here/../.." && pwd)"
BuildDir="${1:-$Root/build}"
Runs="${2:-7}"

for Tool in node npm; do
	if ! command -v "$Tool" >/dev/null; then
		echo "$Tool is missing (Debian: apt-get install nodejs npm)" >&2
		exit 1
	fi
done
Installed="$Here/js/node_modules/.package-lock.json"
if [[ ! -f "$Installed" || "$Here/js/package-lock.json" -nt "$Installed" ]]; then
	(cd "$Here/js" && npm ci --no-audit --no-fund >&2)
fi

cmake --build "$BuildDir" --target FormatNodesBenchmarks >&2
Export="$(mktemp -d "${TMPDIR:-/tmp}/sorvan-layout-compare.XXXXXX")"
trap 'rm -rf "$Export"' EXIT
SORVAN_LAYOUT_EXPORT="$Export" "$BuildDir/Benchmarks/Layout/FormatNodesBenchmarks" >&2
node "$Here/js/compare.mjs" "$Export" "$Runs"
