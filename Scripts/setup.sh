#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds everything.
# Usage: Scripts/setup.sh [build-dir]
set -euo pipefail
Root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BuildDir="${1:-$Root/build}"

Packages=(
	build-essential cmake ninja-build pkg-config git curl python3
	libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
	libssl-dev libicu-dev libzip-dev libcurl4-openssl-dev libcpp-httplib-dev
	zip unzip chromium
	util-linux # setpriv: the processes a test starts end with it
)
# A Node.js from another source ships its own npm and conflicts with Debian's: take Debian's only when none is there.
if ! command -v npm >/dev/null 2>&1; then
	Packages+=(nodejs npm)
fi

Missing=()
for Package in "${Packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$Package" 2>/dev/null | grep -q "install ok installed"; then
		Missing+=("$Package")
	fi
done
if ((${#Missing[@]})); then
	echo "Installing: ${Missing[*]}"
	Sudo=""
	if [[ $(id -u) -ne 0 ]]; then Sudo="sudo"; fi
	$Sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $Sudo apt-get install -y -qq --no-install-recommends "${Missing[@]}"
fi

# The chat page tests drive Debian's chromium through npm's playwright-core (no browser download) and check
# the page with npm's axe-core.
npm install --prefix "$Root/Tests/ChatPage" --no-audit --no-fund --silent

cmake -S "$Root" -B "$BuildDir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BuildDir" --parallel "$(nproc)"
