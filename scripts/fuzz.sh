#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build/fuzz and runs every target at once, one process (one core) each, until each has made
# --runs executions or run --seconds, whichever comes first. The seed corpus fuzz/corpus/<target>
# is only read; what a run adds goes to build/fuzz/corpus/<target>, and an input that crashed,
# leaked or hung to build/fuzz/findings/<target>/. Prints one line per target, and fails when a
# target found something or exited with an error.
#
#   scripts/fuzz.sh [--seconds N] [--runs N] [target...]     (defaults: 20 s, no run limit, all)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds=20
runs=-1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

jobs="$(nproc)"
[ "$jobs" -gt 6 ] && jobs=6
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVRA_BUILD_TESTS=OFF -DKOVRA_FUZZ=ON > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target kovra_fuzzers > "$build.build.log" 2>&1 || { tail -50 "$build.build.log"; exit 1; }

if [ ${#targets[@]} -eq 0 ]; then
  for folder in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  rm -f "$findings"/*
  # The targets that split their input into many fields reach their deeper fields only with
  # inputs longer than libFuzzer would grow to for a long while.
  lengths=()
  case "$target" in
    fuzz_engine_images*|fuzz_configuration|fuzz_hardware_arming) lengths=(-len_control=0 -max_len=4096) ;;
    fuzz_engine_fields) lengths=(-max_len=256) ;;
  esac
  # -fork would spread one target over several cores; one process per target keeps it to one.
  "$build/bin/$target" -max_total_time="$seconds" -runs="$runs" -timeout=60 -rss_limit_mb=3072 "${lengths[@]}" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$target" \
    > "$build/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
failures=()
printf '%-26s %12s %8s %9s %8s  %s\n' target executions seconds "exec/s" "peak MB" result
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build/$target.log"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  peak="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)"
  elapsed="$(sed -n 's/.*Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  result=ok
  if [ -n "$(ls -A "$build/findings/$target")" ]; then
    result="FOUND SOMETHING (exit $status): $log, $build/findings/$target/"
  elif [ "$status" -ne 0 ]; then
    result="FAILED (exit $status) and kept no input: $log"
  fi
  if [ "$result" != ok ]; then
    failed=1
    failures[$i]=1
  fi
  printf '%-26s %12s %8s %9s %8s  %s\n' "$target" "${executions:-?}" "${elapsed:-?}" "${rate:-?}" "${peak:-?}" "$result"
done
# Each failed target's log.
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$build/$target.log"
  if [ -n "${failures[$i]:-}" ]; then
    echo "== $target"
    # A sanitizer's or libFuzzer's report, else the log's end (libFuzzer names there what made
    # it stop, "Too many open files" say).
    grep -m1 -A30 -E "ERROR|deadly|runtime error" "$log" || tail -20 "$log"
  fi
done
exit "$failed"
