#!/usr/bin/env bash
# Builds the tree with clang under sanitizers in a build folder of its own, runs every test suite
# and, in the address build, every fuzz target for a short time from a copy of its seeds, then prints
# each sanitizer report once. For developers (not part of CI): run it before stopping on any change
# to parsing, memory or threads.
#
# Usage: Scripts/sanitize.sh [--thread] [-j JOBS] [-t SECONDS] [-b BUILD_DIR] [--no-fuzz] [-- CTEST_ARGS...]
#   (default)   AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer, in build-asan
#   --thread    ThreadSanitizer, in build-tsan (the fuzz targets run their seeds as suites do)
#   -j JOBS     compile jobs and suites run at once (default 3)
#   -t SECONDS  time each fuzz target runs (default 30)
#   --no-fuzz   skip the timed fuzz runs
# Reports and logs are kept under <build>/sanitize/<time>/. Exit status 0 only when every suite
# passed, no fuzz target found a crash and no sanitizer reported anything.
set -uo pipefail
Root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
Kind=address
Jobs=3
FuzzSeconds=30
Fuzz=1
BuildDir=""
while (($#)); do
	case "$1" in
		--thread) Kind=thread; shift ;;
		-j) Jobs="$2"; shift 2 ;;
		-t) FuzzSeconds="$2"; shift 2 ;;
		-b) BuildDir="$2"; shift 2 ;;
		--no-fuzz) Fuzz=0; shift ;;
		--) shift; break ;;
		*) echo "unknown option: $1" >&2; exit 2 ;;
	esac
done
if [[ -z "$BuildDir" ]]; then
	BuildDir="$Root/build-$([[ $Kind == address ]] && echo asan || echo tsan)"
fi

# The sanitizer runtimes of Debian's clang come in their own package.
if ! command -v clang++ >/dev/null 2>&1 || [[ ! -f "$(clang++ -print-file-name=libclang_rt.asan-x86_64.a 2>/dev/null)" ]]; then
	echo "Installing: clang libclang-rt-dev"
	Sudo=""
	if [[ $(id -u) -ne 0 ]]; then Sudo="sudo"; fi
	$Sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $Sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

Launcher=()
if command -v ccache >/dev/null 2>&1; then
	Launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# libFuzzer goes with the address build only; the thread build replays the seeds like the normal one.
Fuzzers=OFF
[[ $Kind == address ]] && Fuzzers=ON
CC=clang CXX=clang++ cmake -S "$Root" -B "$BuildDir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DSORVAN_SANITIZE="$Kind" -DSORVAN_BUILD_FUZZERS="$Fuzzers" -DSORVAN_BUILD_BENCHMARKS=OFF "${Launcher[@]}" >/dev/null ||
	{ echo "configuring $BuildDir failed" >&2; exit 2; }
cmake --build "$BuildDir" --parallel "$Jobs" || { echo "building $BuildDir failed" >&2; exit 2; }

LogDir="$BuildDir/sanitize/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$LogDir/reports"
Supp="$Root/Scripts/sanitize"
# Every process writes its reports to a file of its own; a fault stops the process (a test fails with it).
export ASAN_OPTIONS="log_path=$LogDir/reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$Supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$LogDir/reports/ubsan:print_stacktrace=1"
export TSAN_OPTIONS="log_path=$LogDir/reports/tsan:suppressions=$Supp/tsan.supp:second_deadlock_stack=1"

Status=0
echo "Suites ($Kind), $Jobs at a time; log: $LogDir/ctest.log"
(cd "$BuildDir" && ctest --output-on-failure --parallel "$Jobs" "$@" >"$LogDir/ctest.log" 2>&1) || Status=1
grep -E 'tests passed|tests failed' "$LogDir/ctest.log" | tail -n 1
sed -n '/The following tests FAILED:/,$p' "$LogDir/ctest.log"

if [[ $Kind == address && $Fuzz == 1 ]]; then
	for Program in "$BuildDir"/Tests/Fuzz/Fuzz*; do
		[[ -x "$Program" && -f "$Program" ]] || continue
		Name="$(basename "$Program")"
		Corpus="$LogDir/corpus/$Name"
		mkdir -p "$Corpus"
		cp -r "$Root/Tests/Fuzz/Corpus/${Name#Fuzz}/." "$Corpus/"
		# Objects made by the object-text targets stay in memory (marked garbage): room for them.
		if "$Program" "$Corpus" -max_total_time="$FuzzSeconds" -rss_limit_mb=6144 -print_final_stats=0 \
			-artifact_prefix="$LogDir/$Name-" >"$LogDir/$Name.log" 2>&1; then
			echo "Fuzzed $Name for ${FuzzSeconds} s: $(grep -oE 'Done [0-9]+ runs' "$LogDir/$Name.log" | tail -n 1)"
		else
			echo "Fuzzed $Name: FAILED (log: $LogDir/$Name.log; inputs: $LogDir/$Name-*)"
			Status=1
		fi
	done
fi

shopt -s nullglob
Reports=("$LogDir"/reports/*)
python3 "$Root/Scripts/sanitize/reports.py" "${Reports[@]}" || Status=1
exit $Status
