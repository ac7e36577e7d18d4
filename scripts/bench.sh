#!/usr/bin/env bash
# Builds the Linux tree (as scripts/build.sh does, without the Windows part) and runs the
# benchmarks on one pinned core: the adapter against an engine that does nothing, then the
# reference engine with the shipped pack, then the Python package against its own C++ loop. Every
# figure is printed beside a baseline measured in the same run (the x_... counters), so the
# ratios hold on a loaded machine.
#   scripts/bench.sh [GOOGLE BENCHMARK OPTIONS...]     KOVRA_BENCH_CPU=N picks the core (default 2)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVRA_BENCH_BUILD_DIR:-$root/build/linux}"
cpu="${KOVRA_BENCH_CPU:-2}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${KOVRA_JOBS:-6}" --target kovra_adapter_bench kovra_engine_bench

echo "== Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), pinned to core $cpu =="
taskset -c "$cpu" "$build/bench/null-engine/kovra_adapter_bench" "$@"
taskset -c "$cpu" "$build/bin/kovra_engine_bench" "$@"

echo "== Python package: its overhead on a 10-minute stream in 80 ms chunks, pinned to core $cpu =="
python="$("$root/scripts/python-package.sh")"
taskset -c "$cpu" "$python" "$root/python/bench/overhead.py"
