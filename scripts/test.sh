#!/usr/bin/env bash
# Checks the code layout, then builds and runs the whole test suite: Linux natively, the Python
# package (pytest, against the kwd just built), Linux under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine's thread test under ThreadSanitizer, every fuzz target
# for a short run, and the Windows build under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/install-deps.sh"

echo "== Code layout =="
"$root/scripts/check-format.sh"

run_linux_suite() {
  local build="$1"; shift
  cmake -S "$root" -B "$build" "$@"
  cmake --build "$build" -j"$jobs"
  ctest --test-dir "$build" --output-on-failure -j"$jobs"
}

echo "== Linux =="
run_linux_suite "$root/build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Python package: built and installed into a virtual environment, its tests against kwd =="
python="$("$root/scripts/python-package.sh")"
(cd "$root" && KOVRA_KWD="$root/build/linux/bin/kwd" "$python" -m pytest -q -p no:cacheprovider python/tests)
echo "== Linux, AddressSanitizer + UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_linux_suite "$root/build/linux-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_SANITIZE=ON

echo "== Engine under ThreadSanitizer: threads preparing sessions for different models =="
tsan=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread)
cmake -S "$root/KovraWovSDK" -B "$root/build/engine-tsan" "${tsan[@]}"
cmake --build "$root/build/engine-tsan" -j"$jobs" --target kwov_thread_tests
TSAN_OPTIONS=halt_on_error=1 "$root/build/engine-tsan/tests/kwov_thread_tests"

echo "== Fuzz targets, a short run each =="
"$root/scripts/fuzz.sh" --seconds 20

if [ -x "$root/scripts/test-windows.sh" ]; then
  echo "== Windows, under Wine =="
  "$root/scripts/test-windows.sh"
fi
