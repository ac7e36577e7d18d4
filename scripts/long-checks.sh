#!/usr/bin/env bash
# The long checks, run by hand before a release (not in CI): about 40 minutes on 15 cores.
#   1. every fuzz target until 10 million executions or 30 minutes, whichever comes first,
#      all at once, one core each (scripts/fuzz.sh);
#   2. the whole Linux suite under valgrind memcheck (scripts/valgrind-suite.py);
#   3. the soak: 10,000 cycles of two adapters, memory, descriptors and engine sessions sampled
#      every 1,000 cycles and required flat (kovra_soak);
#   4. the allocation-failure sweep over every allocation point, enrolment and verification
#      included, under AddressSanitizer and LeakSanitizer.
# Logs and figures go to build/long-checks/; the script fails when any part does.
#
#   scripts/long-checks.sh [--fuzz-seconds N] [--fuzz-runs N] [--soak-cycles N] [--valgrind-jobs N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzzSeconds=1800
fuzzRuns=10000000
soakCycles=10000
valgrindJobs=4
while [ $# -gt 0 ]; do
  case "$1" in
    --fuzz-seconds) fuzzSeconds="$2"; shift 2 ;;
    --fuzz-runs) fuzzRuns="$2"; shift 2 ;;
    --soak-cycles) soakCycles="$2"; shift 2 ;;
    --valgrind-jobs) valgrindJobs="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
logs="$root/build/long-checks"
mkdir -p "$logs"
jobs=6

"$root/scripts/install-deps.sh"
for variant in linux linux-sanitize; do
  extra=()
  [ "$variant" = linux-sanitize ] && extra=(-DKOVRA_SANITIZE=ON)
  cmake -S "$root" -B "$root/build/$variant" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" > "$logs/$variant.configure.log"
  cmake --build "$root/build/$variant" -j"$jobs" > "$logs/$variant.build.log"
done

started=$(date +%s)
"$root/scripts/fuzz.sh" --seconds "$fuzzSeconds" --runs "$fuzzRuns" > "$logs/fuzz.log" 2>&1 &
fuzz=$!
"$root/build/linux/bin/kovra_soak" --cycles "$soakCycles" --sample-every $((soakCycles / 10)) > "$logs/soak.log" 2>&1 &
soak=$!
ASAN_OPTIONS=detect_leaks=1 KOVRA_FULL_ALLOCATION_SWEEP=1 \
  "$root/build/linux-sanitize/bin/allocation_failure_tests" > "$logs/allocation-sweep.log" 2>&1 &
sweep=$!
valgrindStatus=0
"$root/scripts/valgrind-suite.py" "$root/build/linux" -j "$valgrindJobs" > "$logs/valgrind.log" 2>&1 || valgrindStatus=$?

status=0
report() {
  local name="$1" code="$2" log="$3"
  if [ "$code" -eq 0 ]; then echo "== $name: passed ($log)"; else echo "== $name: FAILED ($log)"; status=1; fi
}
fuzzStatus=0; wait "$fuzz" || fuzzStatus=$?
soakStatus=0; wait "$soak" || soakStatus=$?
sweepStatus=0; wait "$sweep" || sweepStatus=$?
report "fuzzing" "$fuzzStatus" "$logs/fuzz.log"; cat "$logs/fuzz.log" | sed -n '/^target/,$p'
report "valgrind memcheck" "$valgrindStatus" "$logs/valgrind.log"; tail -1 "$logs/valgrind.log"
report "soak" "$soakStatus" "$logs/soak.log"; cat "$logs/soak.log"
report "allocation-failure sweep" "$sweepStatus" "$logs/allocation-sweep.log"; grep -E '^\[ +(OK|FAILED) +\]' "$logs/allocation-sweep.log" || true
echo "long checks: $(( ($(date +%s) - started) / 60 )) minutes"
exit "$status"
