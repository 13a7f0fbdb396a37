#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: every test program (no benchmarks,
# which prove nothing here), in a Debug build at -O1 so that the run stays short. Any finding fails the run;
# scripts/lsan.supp names the only third-party leak let through.
# The build uses clang: with the checks compiled in, GCC took three to five times as long over the same units.
# A test program that holds the service and the windows statically is 300-500 MB and takes half a minute to
# link, so this build links our libraries shared (DUMO_SHARED_LIBS): a test program is then tens of megabytes.
# The libraries and programs are built first, then each test program is linked and run beside the others (as many
# at once as cores) and removed as soon as it has run. The programs that took longest in the first run of the
# suite (ctest's record in build/) are built and run first, so that the run does not end waiting on one of them.
# Writes "passed failed" (counts of test programs) to $DUMO_SANITIZE_COUNTS, if set.
# Usage: scripts/sanitize-tests.sh [jobs]   (DUMO_TEST_PG as for the first run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${1:-$(nproc)}
build=build-asan
cc=clang cxx=clang++
# clang 14 lacks a few things GCC 12 takes (a lambda cannot capture a structured binding: write [x = x]). Code
# that only GCC builds is not left untested: the run starts over with GCC, and says so.
if [ "${DUMO_SANITIZE_GCC:-0}" != 0 ]; then build=build-asan-gcc cc=gcc cxx=g++; fi
logs="$root/$build/sanitize-logs"
t0=$SECONDS
fall_back() {
  if [ "$cc" = clang ]; then
    echo "sanitizer run: clang could not build this (above); the run starts over with GCC, three to five times slower"
    wait
    DUMO_SANITIZE_GCC=1 exec bash "$0" "$jobs"
  fi
  exit 1
}

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DDUMO_SANITIZE=ON -DDUMO_BENCH=OFF -DDUMO_TEST_PROGRAMS_ON_DEMAND=ON \
  -DDUMO_SHARED_LIBS=ON >/dev/null
cmake --build "$build" -j "$jobs" || fall_back
echo "time: sanitizer-build $((SECONDS - t0)) s"
t0=$SECONDS

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

mapfile -t tests < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ "${#tests[@]}" -eq 0 ]; then echo "sanitizer run: no test programs found"; exit 1; fi
# Longest first by the first run's times; a program without one keeps its place after them.
costs=build/Testing/Temporary/CTestCostData.txt
if [ -f "$costs" ]; then
  mapfile -t tests < <(for i in "${!tests[@]}"; do
      t=${tests[$i]}
      cost=$(awk -v t="$t" '$1 == "---" { exit } $1 == t { print $3; exit }' "$costs")
      echo "${cost:-0} $i $t"
    done | sort -k1,1gr -k2,2n | awk '{ print $3 }')
fi
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local t=$1 s=$SECONDS
  if (cd "$build" && ctest -R "^$t\$" --output-on-failure >"$logs/$t.log" 2>&1); then
    touch "$logs/$t.passed"
  fi
  echo "$((SECONDS - s)) $t" >>"$logs/times"
  rm -f "$build/bin/$t"
}

for t in "${tests[@]}"; do
  if ! cmake --build "$build" -j "$jobs" --target "$t" >"$logs/$t.build" 2>&1; then
    cat "$logs/$t.build"
    echo "sanitizer run: $t did not build"
    wait
    fall_back
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "sanitizer run: $t"
  run_one "$t" &
done
wait
echo "time: sanitizer-run $((SECONDS - t0)) s"
echo "sanitizer run: slowest test programs (s): $(sort -rn "$logs/times" | head -5 | tr '\n' ' ')"

failed=()
for t in "${tests[@]}"; do
  [ -e "$logs/$t.passed" ] || failed+=("$t")
done
[ -z "${DUMO_SANITIZE_COUNTS:-}" ] || echo "$((${#tests[@]} - ${#failed[@]})) ${#failed[@]}" >"$DUMO_SANITIZE_COUNTS"
if [ "${#failed[@]}" -gt 0 ]; then
  for t in "${failed[@]}"; do
    echo "=== $t"
    cat "$logs/$t.log"
  done
  echo "sanitizer run: ${#failed[@]} of ${#tests[@]} test programs failed: ${failed[*]}"
  exit 1
fi
echo "sanitizer run: all ${#tests[@]} test programs passed"
