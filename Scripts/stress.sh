#!/usr/bin/env bash
# Runs the whole test set several times in a row on a busy machine and prints, for each suite, how
# often it failed. For developers (not part of CI): a suite that fails only under load fails CI.
#
# Usage: Scripts/stress.sh [-n RUNS] [-c CORES] [-f FIRST] [-b BUILD_DIR] [--no-load] [-- CTEST_ARGS...]
#   -n RUNS     full runs, one after another (default 5)
#   -c CORES    pin the runs and the load to this many cores, as on a smaller machine (default: all)
#   -f FIRST    the first of those cores (default 0): runs on cores of their own can go side by side
#   --no-load   no busy loops beside the runs
# Each run gets a temporary folder of its own (TMPDIR); whatever a run leaves there is reported.
# Logs of failed suites are kept under build/stress/.
set -uo pipefail
Root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
Runs=5
Cores=$(nproc)
First=0
BuildDir="$Root/build"
Load=1
while (($#)); do
	case "$1" in
		-n) Runs="$2"; shift 2 ;;
		-c) Cores="$2"; shift 2 ;;
		-f) First="$2"; shift 2 ;;
		-b) BuildDir="$(cd "$2" && pwd)"; shift 2 ;;
		--no-load) Load=0; shift ;;
		--) shift; break ;;
		*) echo "unknown option: $1" >&2; exit 2 ;;
	esac
done
[[ -f "$BuildDir/CTestTestfile.cmake" ]] || { echo "no build in $BuildDir: run Scripts/setup.sh first" >&2; exit 2; }

CpuList="$First-$((First + Cores - 1))"
LogDir="$BuildDir/stress/$(date +%Y%m%d-%H%M%S)-cores-$CpuList"
mkdir -p "$LogDir"

LoadPids=()
StopLoad() {
	((${#LoadPids[@]})) && kill "${LoadPids[@]}" 2>/dev/null
	wait "${LoadPids[@]}" 2>/dev/null
	LoadPids=()
}
trap 'StopLoad; exit 130' INT TERM
if ((Load)); then
	for ((Core = First; Core < First + Cores; ++Core)); do
		taskset -c "$Core" bash -c 'while :; do :; done' &
		LoadPids+=($!)
	done
	echo "Busy loops: $Cores (one per core, cores $CpuList)"
fi

declare -A Failures
CleanRuns=0
for ((Run = 1; Run <= Runs; ++Run)); do
	RunTmp="$(mktemp -d "/tmp/sorvan-stress-$Run-XXXXXX")"
	RunLog="$LogDir/run-$Run.log"
	Started=$SECONDS
	(cd "$BuildDir" && TMPDIR="$RunTmp" taskset -c "$CpuList" \
		ctest --output-on-failure --parallel "$Cores" "$@" >"$RunLog" 2>&1)
	Failed=$(sed -n '/The following tests FAILED:/,$p' "$RunLog" | grep -oE '^\s+[0-9]+ - [A-Za-z0-9_]+' | awk '{print $3}')
	Left=$(find "$RunTmp" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | sed -E 's/[-_.][A-Za-z0-9]{6,}$/-*/' | sort | uniq -c)
	Summary=$(grep -E 'tests passed|tests failed' "$RunLog" | tail -n 1)
	echo "Run $Run/$Runs ($((SECONDS - Started)) s): ${Summary:-no summary, see $RunLog}"
	if [[ -z "$Failed" ]] && grep -q '100% tests passed' "$RunLog"; then
		((++CleanRuns))
	fi
	for Suite in $Failed; do
		Failures[$Suite]=$((${Failures[$Suite]:-0} + 1))
		echo "  failed: $Suite (log: $RunLog)"
	done
	if [[ -n "$Left" ]]; then
		echo "  left in the temporary folder:"
		echo "$Left" | sed 's/^/    /'
	fi
	rm -rf "$RunTmp"
done
StopLoad

echo
echo "$CleanRuns of $Runs runs passed with no failure."
for Suite in "${!Failures[@]}"; do
	echo "  $Suite failed ${Failures[$Suite]} time(s)"
done
((CleanRuns == Runs))
