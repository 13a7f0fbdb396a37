#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test (and each fuzz target briefly).
# Each phase prints its time ("time: <phase> N s"); the last line counts the tests of both runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$SECONDS
# A phase's status is its command's, also where the caller tests it (set -e does not act inside a function
# called from a pipeline or an || list).
timed() {
  local name=$1 t0=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "time: $name $((SECONDS - t0)) s"
  return $status
}

timed setup bash scripts/setup.sh

export CCACHE_BASEDIR="$root"
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_NOHASHDIR=1
jobs=$(nproc)
# Tests spend part of their time waiting on the database server, on a service's answer or on a timer: two more
# run at once than there are cores (scripts/sanitize-tests.sh reads this too).
export DUMO_TESTS_AT_ONCE=${DUMO_TESTS_AT_ONCE:-$((jobs + 2))}

# Every fuzz target runs at once, each for as long as gives it $fuzz_seconds of a core: on fewer cores than
# targets they share the cores for the targets' total time over the cores, and no core waits idle for the last one.
fuzz_seconds=${DUMO_FUZZ_SECONDS:-30}
fuzz_one() {
  local f=$1 seconds=$2 name corpus
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  mkdir -p "build-fuzz/corpus/$name"
  rm -f "build-fuzz/$name.failed"
  "$f" -max_total_time="$seconds" -print_final_stats=0 "build-fuzz/corpus/$name" \
    $( [ -d "$corpus" ] && echo "$corpus" ) >"build-fuzz/$name.log" 2>&1 || touch "build-fuzz/$name.failed"
}
fuzz_all() {
  local f name status=0 targets=() seconds
  for f in build-fuzz/bin/fuzz_*; do
    if [ -x "$f" ]; then targets+=("$f"); fi
  done
  seconds=$fuzz_seconds
  if [ "${#targets[@]}" -gt "$jobs" ]; then
    seconds=$(( (fuzz_seconds * ${#targets[@]} + jobs - 1) / jobs ))
  fi
  for f in "${targets[@]}"; do
    echo "fuzz: $(basename "$f") for ${seconds}s beside the others"
    fuzz_one "$f" "$seconds" &
  done
  wait
  for f in "${targets[@]}"; do
    name=$(basename "$f")
    [ -e "build-fuzz/$name.failed" ] || continue
    tail -50 "build-fuzz/$name.log"
    echo "fuzz target $name failed"
    status=1
  done
  return $status
}
# The fuzz build and then its targets run beside the Release build, which yields the cores to them (nice): the
# targets get their time on a core, and the cores the fuzz phase leaves free (fewer targets than cores, the fuzz
# build's last objects) go to the Release build. The fuzz phase's output follows the build's.
# Its configure runs beside the Release build's: a configure keeps one core busy for several seconds.
fuzz_pid=
if [ "$fuzz_seconds" -gt 0 ] && [ -d fuzz ] && command -v clang++ >/dev/null; then
  mkdir -p build-fuzz
  (
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUMO_FUZZ=ON \
      -DDUMO_GUI=OFF >/dev/null || exit 1
    timed fuzz-build cmake --build build-fuzz -j "$jobs" || exit 1
    timed fuzz fuzz_all
  ) >build-fuzz/phase.log 2>&1 &
  fuzz_pid=$!
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

# The test database's cluster starts and the sanitizer build is configured while the Release build runs, each on
# one core, so that no core waits on them between the phases.
pgdir="$root/build/pgtest"
pg_pid=
if [ -z "${DUMO_TEST_PG:-}" ] && [ -d /usr/lib/postgresql ]; then
  bash scripts/pg-cluster.sh start "$pgdir" "${DUMO_TEST_PG_PORT:-55432}" >build/pg-url 2>build/pg-start.log &
  pg_pid=$!
fi
sanitize_configure_pid=
if [ "${DUMO_SANITIZE:-0}" != 0 ]; then
  bash scripts/sanitize-tests.sh --configure >build/sanitize-configure.log 2>&1 &
  sanitize_configure_pid=$!
fi

# Test programs that passed and failed, over both runs; the closing line, however the script ends.
passed=0 failed=0 counted=0
finish() {
  if [ -n "$fuzz_pid" ]; then pkill -P "$fuzz_pid" 2>/dev/null; kill "$fuzz_pid" 2>/dev/null || true; fi
  # A cluster still starting is waited for, so that it is stopped too.
  if [ -n "$pg_pid" ]; then wait "$pg_pid" 2>/dev/null || true; fi
  bash "$root/scripts/pg-cluster.sh" stop "$pgdir" || true
  if [ "$counted" -gt 0 ]; then
    echo "time: all $((SECONDS - start)) s"
    echo "tests: $passed passed, $failed failed"
  fi
}
trap finish EXIT

timed build nice -n 10 cmake --build build -j "$jobs"
if [ -n "$fuzz_pid" ]; then
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  fuzz_pid=
  cat build-fuzz/phase.log
  [ "$fuzz_status" -eq 0 ] || exit 1
fi

if [ -n "$pg_pid" ]; then
  if ! wait "$pg_pid"; then
    pg_pid=
    cat build/pg-start.log
    echo "the test database's cluster did not start"
    exit 1
  fi
  pg_pid=
  DUMO_TEST_PG=$(cat build/pg-url)
  # The cluster lives for this run only: its test processes migrate one database and copy it (tests/server/support).
  DUMO_TEST_PG_TEMPLATE="run_$$"
  export DUMO_TEST_PG DUMO_TEST_PG_TEMPLATE
fi

# ctest's summary line: "N% tests passed, F tests failed out of T".
count_ctest() {
  local line total bad
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1) || return 0
  bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  counted=1
}
suite_status=0
timed suite bash -c 'cd build && ctest -j "$1" --output-on-failure' _ "$DUMO_TESTS_AT_ONCE" 2>&1 \
  | tee build/ctest-output.txt || suite_status=1
count_ctest build/ctest-output.txt
[ "$suite_status" -eq 0 ] || exit 1

# Every benchmark runs once as committed, at its smallest size (DUMO_BENCH_SMALLEST: the same steps on a few rows,
# seconds each), so that none rots unseen; its figures say nothing. One that fails, or outlasts its bound, fails
# the run.
benchmarks() {
  local b name status=0
  mkdir -p build/bench-smallest
  for b in build/bin/bench_*; do
    [ -x "$b" ] || continue
    name=$(basename "$b")
    if ! (cd build/bench-smallest && DUMO_BENCH_SMALLEST=1 timeout 300 "$root/$b" >"$name.log" 2>&1); then
      tail -30 "build/bench-smallest/$name.log"
      echo "benchmark $name failed at its smallest size"
      status=1
    fi
  done
  return $status
}
timed benchmarks benchmarks || exit 1

# With DUMO_SANITIZE=1, the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (see that
# script), which writes its counts where it is told.
if [ "${DUMO_SANITIZE:-0}" != 0 ]; then
  sanitizer_status=0
  export DUMO_SANITIZE_COUNTS="$root/build/sanitize-counts"
  rm -f "$DUMO_SANITIZE_COUNTS"
  # Configured beside the Release build: the script configures again only if that failed (and says why).
  if [ -n "$sanitize_configure_pid" ] && wait "$sanitize_configure_pid"; then
    export DUMO_SANITIZE_CONFIGURED=1
  else
    cat build/sanitize-configure.log
  fi
  bash scripts/sanitize-tests.sh "$jobs" || sanitizer_status=1
  if [ -f "$DUMO_SANITIZE_COUNTS" ]; then
    read -r p f <"$DUMO_SANITIZE_COUNTS"
    passed=$((passed + p))
    failed=$((failed + f))
    counted=1
  fi
  [ "$sanitizer_status" -eq 0 ] || exit 1
fi
