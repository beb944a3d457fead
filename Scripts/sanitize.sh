#!/usr/bin/env bash
# Builds the tree with clang under sanitizers in a build folder of its own, runs every test suite
# and, in the address build, every fuzz target for a short time from a copy of its seeds, then prints
# each sanitizer report once. For developers (not part of CI): run it before stopping on any change
# to parsing, memory or threads.
#
# Usage: Scripts/sanitize.sh [--thread] [-j JOBS] [-t SECONDS] [-b BUILD_DIR] [--no-fuzz] [-- CTEST_ARGS...]
#   (default)   AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer, in build-asan
#   --thread    ThreadSanitizer, in build-tsan (the fuzz targets run their seeds as suites do)
#   -j JOBS     compile jobs, suites and fuzz targets run at once (default 3)
#   -t SECONDS  time each fuzz target runs (default 30)
#   --no-fuzz   skip the timed fuzz runs
#   CTEST_ARGS  passed to ctest, e.g. -L json or -R BlueprintCompiler
# Reports and logs are kept under <build>/sanitize/<time>/. Exit status 0 only when every suite
# passed, no fuzz target found anything and no sanitizer reported anything; 1 when one did; 2 when
# the tree could not be built.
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
Started=$SECONDS
Elapsed() { printf '%dm%02ds' $(((SECONDS - $1) / 60)) $(((SECONDS - $1) % 60)); }

# The sanitizer runtimes of Debian's clang come in their own package.
if ! command -v clang++ >/dev/null 2>&1 || [[ ! -f "$(clang++ -print-file-name=libclang_rt.asan-x86_64.a 2>/dev/null)" ]]; then
	echo "Installing: clang libclang-rt-dev"
	Sudo=""
	if [[ $(id -u) -ne 0 ]]; then Sudo="sudo"; fi
	$Sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $Sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-dev ||
		{ echo "installing clang failed" >&2; exit 2; }
fi
# The chat page suite drives the browser through npm packages, kept in step with its package.json as
# Scripts/setup.sh does (quick when nothing changed).
npm install --prefix "$Root/Tests/ChatPage" --no-audit --no-fund --silent || { echo "npm install failed" >&2; exit 2; }

Launcher=()
if command -v ccache >/dev/null 2>&1; then
	Launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# libFuzzer goes with the address build only; the thread build replays the seeds like the normal one.
Fuzzers=OFF
[[ $Kind == address ]] && Fuzzers=ON
echo "Building $BuildDir ($Kind, clang, $Jobs jobs)"
CC=clang CXX=clang++ cmake -S "$Root" -B "$BuildDir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	-DSORVAN_SANITIZE="$Kind" -DSORVAN_BUILD_FUZZERS="$Fuzzers" -DSORVAN_BUILD_BENCHMARKS=OFF "${Launcher[@]}" >/dev/null ||
	{ echo "configuring $BuildDir failed" >&2; exit 2; }
cmake --build "$BuildDir" --parallel "$Jobs" >"$BuildDir/sanitize-build.log" 2>&1 ||
	{ grep -E 'error:|FAILED:' "$BuildDir/sanitize-build.log" | head -n 40; echo "building $BuildDir failed (log: $BuildDir/sanitize-build.log)" >&2; exit 2; }
echo "Built in $(Elapsed $Started)"

LogDir="$BuildDir/sanitize/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$LogDir/reports"
Supp="$Root/Scripts/sanitize"
# Every process writes its reports to a file of its own, so reports of programs that tests start
# (the editor host, the mock services) are caught too. An address error or a leak fails the process;
# undefined behaviour is reported and the process goes on, so one run shows every such place.
export ASAN_OPTIONS="log_path=$LogDir/reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$Supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
export TSAN_OPTIONS="log_path=$LogDir/reports/tsan:suppressions=$Supp/tsan.supp:second_deadlock_stack=1"

# ThreadSanitizer of clang 14 cannot map its shadow memory beside more than 28 bits of address
# randomisation (newer kernels default to 32); the suites then run without randomisation.
Runner=()
if [[ $Kind == thread && -r /proc/sys/vm/mmap_rnd_bits && $(cat /proc/sys/vm/mmap_rnd_bits) -gt 28 ]]; then
	Runner=(setarch "$(uname -m)" -R)
fi

Status=0
SuitesStarted=$SECONDS
echo "Suites ($Kind), $Jobs at a time; log: $LogDir/ctest.log"
(cd "$BuildDir" && "${Runner[@]}" ctest --output-on-failure --parallel "$Jobs" "$@" >"$LogDir/ctest.log" 2>&1) || Status=1
grep -E 'tests passed|tests failed|No tests were found' "$LogDir/ctest.log" | tail -n 1
sed -n '/The following tests FAILED:/,$p' "$LogDir/ctest.log"
echo "Suites ran in $(Elapsed $SuitesStarted)"

# One fuzz target: runs it for FuzzSeconds from a scratch copy of its seeds, then says how it went.
FuzzOne() {
	local Program="$1" Name Corpus Dictionary
	Name="$(basename "$Program")"
	Corpus="$LogDir/corpus/$Name"
	mkdir -p "$Corpus"
	cp -r "$Root/Tests/Fuzz/Corpus/${Name#Fuzz}/." "$Corpus/" || { echo "$Name: no seeds in Tests/Fuzz/Corpus/${Name#Fuzz}"; return 1; }
	# A target's words (Dictionaries/<Name>.dict), where it has them, are spliced into its inputs.
	Dictionary=()
	[[ -f "$Root/Tests/Fuzz/Dictionaries/${Name#Fuzz}.dict" ]] && Dictionary=(-dict="$Root/Tests/Fuzz/Dictionaries/${Name#Fuzz}.dict")
	# Objects made by the object-text targets stay in memory (marked garbage): room for them.
	if "$Program" "$Corpus" "${Dictionary[@]}" -max_total_time="$FuzzSeconds" -rss_limit_mb=6144 -print_final_stats=1 \
		-artifact_prefix="$LogDir/$Name-" >"$LogDir/$Name.log" 2>&1; then
		echo "$Name: clean, $(grep -oE '^stat::number_of_executed_units: *[0-9]+' "$LogDir/$Name.log" | grep -oE '[0-9]+$') inputs in ${FuzzSeconds} s"
	else
		echo "$Name: FAILED (log: $LogDir/$Name.log; inputs: $LogDir/$Name-*)"
		grep -E '^(==[0-9]+== ?ERROR|SUMMARY|artifact_prefix|Test unit written)' "$LogDir/$Name.log" | head -n 5 | sed 's/^/    /'
		return 1
	fi
}

if [[ $Kind == address && $Fuzz == 1 ]]; then
	FuzzStarted=$SECONDS
	Programs=()
	for Program in "$BuildDir"/Tests/Fuzz/Fuzz*; do
		[[ -x "$Program" && -f "$Program" ]] && Programs+=("$Program")
	done
	if ((${#Programs[@]} == 0)); then
		echo "no fuzz programs in $BuildDir/Tests/Fuzz" >&2
		Status=1
	fi
	echo "Fuzzing ${#Programs[@]} targets for ${FuzzSeconds} s each, $Jobs at a time"
	mkdir -p "$LogDir/fuzz-status"
	Running=0
	for Program in "${Programs[@]}"; do
		if ((Running >= Jobs)); then
			wait -n
			((Running--))
		fi
		(FuzzOne "$Program" || touch "$LogDir/fuzz-status/$(basename "$Program").failed") &
		((Running++))
	done
	wait
	compgen -G "$LogDir/fuzz-status/*.failed" >/dev/null && Status=1
	echo "Fuzzing took $(Elapsed $FuzzStarted)"
fi

shopt -s nullglob
Reports=("$LogDir"/reports/*)
python3 "$Root/Scripts/sanitize/reports.py" "${Reports[@]}" || Status=1
echo "Whole run: $(Elapsed $Started); $([[ $Status == 0 ]] && echo clean || echo 'NOT clean')"
exit $Status
