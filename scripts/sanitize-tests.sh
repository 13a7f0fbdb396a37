#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: every test program (no benchmarks,
# which prove nothing here), in a Debug build at -O1 so that the run stays short. Any finding fails the run;
# scripts/lsan.supp names the only third-party leak let through.
# With the checks compiled in, a test program that holds the service and the windows statically is 300-500 MB
# and takes half a minute to link, so this build links our libraries shared (DUMO_SHARED_LIBS): a test program
# is then tens of megabytes. The libraries and programs are built first, then each test program is linked and run
# beside the others (as many at once as cores) and removed as soon as it has run.
# Usage: scripts/sanitize-tests.sh [jobs]   (DUMO_TEST_PG as for the first run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${1:-$(nproc)}
build=build-asan
logs="$root/$build/sanitize-logs"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DDUMO_SANITIZE=ON \
  -DDUMO_BENCH=OFF -DDUMO_TEST_PROGRAMS_ON_DEMAND=ON -DDUMO_SHARED_LIBS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

mapfile -t tests < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ "${#tests[@]}" -eq 0 ]; then echo "sanitizer run: no test programs found"; exit 1; fi
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local t=$1
  if (cd "$build" && ctest -R "^$t\$" --output-on-failure >"$logs/$t.log" 2>&1); then
    touch "$logs/$t.passed"
  fi
  rm -f "$build/bin/$t"
}

for t in "${tests[@]}"; do
  if ! cmake --build "$build" -j "$jobs" --target "$t" >"$logs/$t.build" 2>&1; then
    cat "$logs/$t.build"
    echo "sanitizer run: $t did not build"
    wait
    exit 1
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "sanitizer run: $t"
  run_one "$t" &
done
wait

failed=()
for t in "${tests[@]}"; do
  [ -e "$logs/$t.passed" ] || failed+=("$t")
done
if [ "${#failed[@]}" -gt 0 ]; then
  for t in "${failed[@]}"; do
    echo "=== $t"
    cat "$logs/$t.log"
  done
  echo "sanitizer run: ${#failed[@]} of ${#tests[@]} test programs failed: ${failed[*]}"
  exit 1
fi
echo "sanitizer run: all ${#tests[@]} test programs passed"
