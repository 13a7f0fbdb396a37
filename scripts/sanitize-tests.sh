#!/usr/bin/env bash
# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer: every test program (no benchmarks,
# which prove nothing here), in a Debug build at -O1 so that the run stays short. Any finding fails the run;
# scripts/lsan.supp names the only third-party leak let through.
# The build uses clang: with the checks compiled in, GCC took three to five times as long over the same units.
# A test program that holds the service and the windows statically is 300-500 MB and takes half a minute to
# link, so this build links our libraries shared (DUMO_SHARED_LIBS): a test program is then tens of megabytes.
# One build makes the libraries, the programs and the test programs on every core, and each test runs beside the
# others as soon as its program is linked; a test program is removed once all its tests have run. The tests that
# took longest in the first run of the suite (ctest's record in build/) are built and run first, so that the run
# does not end waiting on one of them. The build's time and the whole phase's time (build and run overlap) are
# printed.
# Writes "passed failed" (counts of tests) to $DUMO_SANITIZE_COUNTS, if set.
# Usage: scripts/sanitize-tests.sh [jobs]   (DUMO_TEST_PG as for the first run)
#        scripts/sanitize-tests.sh --configure   configures the build only; a run after it with
#        DUMO_SANITIZE_CONFIGURED=1 goes straight to the build (scripts/test.sh configures it beside its own build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
configure_only=0
if [ "${1:-}" = --configure ]; then
  configure_only=1
  shift
fi
jobs=${1:-$(nproc)}
at_once=${DUMO_TESTS_AT_ONCE:-$((jobs + 2))}
build=build-asan
cc=clang cxx=clang++
# clang 14 lacks a few things GCC 12 takes (a lambda cannot capture a structured binding: write [x = x]). Code
# that only GCC builds is not left untested: the run starts over with GCC, and says so.
if [ "${DUMO_SANITIZE_GCC:-0}" != 0 ]; then build=build-asan-gcc cc=gcc cxx=g++; fi
logs="$root/$build/sanitize-logs"
t0=$SECONDS
# A failed build of clang's, given its exit status: the run starts over with GCC only when the compiler refused a
# step; a build stopped by a signal (a step or the build tool killed from outside) ends the run without it.
fall_back() {
  if [ "$cc" = clang ] && [ "$1" -le 128 ] && grep -q '^FAILED: ' "$logs/build.log" \
    && ! grep -q 'interrupted by user' "$logs/build.log"; then
    echo "sanitizer run: clang could not build this (above); the run starts over with GCC, three to five times slower"
    wait
    DUMO_SANITIZE_GCC=1 DUMO_SANITIZE_CONFIGURED=0 exec bash "$0" "$jobs"
  fi
  exit 1
}

# Stopped from outside (a signal): the build and the tests end with it, and no fall-back starts. Every process
# under this one is found first and then stopped, top down, so that no build tool starts another step meanwhile.
descendants() {
  local c
  for c in $(pgrep -P "$1"); do
    echo "$c"
    descendants "$c"
  done
}
stopped() {
  trap - INT TERM HUP
  echo "sanitizer run: stopped"
  kill -TERM $(descendants $$) 2>/dev/null || true
  exit $((128 + $1))
}
trap 'stopped 2' INT
trap 'stopped 15' TERM
trap 'stopped 1' HUP

# The test programs of this build read a precompiled header (cmake/DumoHelpers.cmake): the compiler cache serves
# them only when it may leave the header's macros and the headers' file times out of its key.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
if [ "${DUMO_SANITIZE_CONFIGURED:-0}" = 0 ] || [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DDUMO_SANITIZE=ON -DDUMO_BENCH=OFF -DDUMO_TEST_PROGRAMS_ON_DEMAND=ON \
    -DDUMO_SHARED_LIBS=ON >/dev/null
fi
[ "$configure_only" -eq 0 ] || exit 0

# A freed block waits in a quarantine of 32 MB per process before it is handed out again, in place of 256 MB: a use
# after free is still caught unless 32 MB were freed in between. With the larger one each test process holds more
# memory it has touched once: twelve of the longest tests at once took 76 to 83 s on eight cores, against 66 s.
# The run-time also keeps the memory it has made ready instead of giving it back to the system to ask for it again:
# the shadow of a large block is cleared in place (by default the shadow of a block over 512 KB is mapped anew, and
# each of its pages faults again when next touched), and freed memory is not handed back every five seconds. The
# checks are the same; on a virtual machine, where a page fault and the flush that handing memory back needs are
# dear, the whole suite under the sanitizers took 213 s in place of 235-246 s on eight cores, and an eighth less
# processor time.
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32:clear_shadow_mmap_threshold=1073741824:allocator_release_to_os_interval_ms=-1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

mapfile -t tests < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ "${#tests[@]}" -eq 0 ]; then echo "sanitizer run: no tests found"; exit 1; fi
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
rm -f "$build"/bin/*.linked
# The program each test runs (most tests of a folder share one).
declare -A program
while read -r t p; do program[$t]=$p; done <"$build/test-programs.txt"
for t in "${tests[@]}"; do
  if [ -z "${program[$t]:-}" ]; then echo "sanitizer run: no program known for test $t"; exit 1; fi
done
# The programs in the order of their first test; the first part of the build holds those of the longest tests.
programs=() first_programs=()
declare -A seen
for i in "${!tests[@]}"; do
  p=${program[${tests[$i]}]}
  [ -z "${seen[$p]:-}" ] || continue
  seen[$p]=1
  programs+=("$p")
  if [ "$i" -lt "$jobs" ]; then first_programs+=("$p"); fi
done
rest_programs=("${programs[@]:${#first_programs[@]}}")

# One build in the background, on every core: first the libraries, the programs and the programs of the longest
# tests, then the other test programs. Each test runs as soon as its program's link has ended (its ".linked" mark)
# and the first part is built (a test may start a program of the default build). While the build goes on, one test
# runs at a time, the longest first; then two more than cores (DUMO_TESTS_AT_ONCE), as tests wait part of the time.
# The build keeps every core busy on its own. In CI's runs on eight cores, with four tests beside it the build took
# 340-364 s and the phase 536-542 s; with one, 278-282 s and 521-529 s.
(
  cmake --build "$build" -j "$jobs" --target all "${first_programs[@]}" || exit
  touch "$logs/first-part.built"
  echo "sanitizer run: libraries, programs and the programs of the $jobs longest tests built after $((SECONDS - t0)) s"
  [ "${#rest_programs[@]}" -eq 0 ] || cmake --build "$build" -j "$jobs" --target "${rest_programs[@]}" || exit
) >"$logs/build.log" 2>&1 &
build_pid=$!
building=1

run_one() {
  local t=$1 s=$SECONDS p=${program[$1]} other
  if (cd "$build" && ctest -R "^$t\$" --output-on-failure >"$logs/$t.log" 2>&1); then
    touch "$logs/$t.passed"
  fi
  echo "$((SECONDS - s)) $t" >>"$logs/times"
  touch "$logs/$t.done"
  for other in "${tests[@]}"; do
    [ "${program[$other]}" != "$p" ] || [ -e "$logs/$other.done" ] || return 0
  done
  rm -f "$build/bin/$p" "$build/bin/$p.linked"
}

# The build's end: its time, or its log and the fall-back when it failed.
build_ended() {
  local status=0
  wait "$build_pid" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$logs/build.log"
    echo "sanitizer run: the build failed"
    wait
    fall_back "$status"
  fi
  echo "time: sanitizer-build $((SECONDS - t0)) s"
}

pending=("${tests[@]}")
running=()
while [ "${#pending[@]}" -gt 0 ]; do
  if [ "$building" -eq 1 ] && ! kill -0 "$build_pid" 2>/dev/null; then
    building=0
    build_ended
  fi
  still=()
  for p in "${running[@]}"; do
    if kill -0 "$p" 2>/dev/null; then still+=("$p"); fi
  done
  running=("${still[@]}")
  limit=$at_once
  if [ "$building" -eq 1 ]; then limit=1; fi
  next=-1
  if [ "${#running[@]}" -lt "$limit" ]; then
    for i in "${!pending[@]}"; do
      t=${pending[$i]}
      if [ "$building" -eq 0 ] || { [ -e "$logs/first-part.built" ] && [ -e "$build/bin/${program[$t]}.linked" ]; }; then
        next=$i
        break
      fi
    done
  fi
  if [ "$next" -lt 0 ]; then
    sleep 1
    continue
  fi
  t=${pending[$next]}
  unset "pending[$next]"
  pending=("${pending[@]}")
  echo "sanitizer run: $t"
  run_one "$t" &
  running+=("$!")
done
if [ "$building" -eq 1 ]; then build_ended; fi
wait
echo "time: sanitizer-build-and-run $((SECONDS - t0)) s"
echo "sanitizer run: slowest tests (s): $(sort -rn "$logs/times" | head -5 | tr '\n' ' ')"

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
  echo "sanitizer run: ${#failed[@]} of ${#tests[@]} tests failed: ${failed[*]}"
  exit 1
fi
echo "sanitizer run: all ${#tests[@]} tests passed"
