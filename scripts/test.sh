#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test (and each fuzz target briefly).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

export CCACHE_BASEDIR="$root"
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_NOHASHDIR=1
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

fuzz_seconds=${DUMO_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ] && [ -d fuzz ] && command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUMO_FUZZ=ON \
    -DDUMO_GUI=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
fi

pgdir="$root/build/pgtest"
cleanup() { bash "$root/scripts/pg-cluster.sh" stop "$pgdir" || true; }
trap cleanup EXIT
if [ -z "${DUMO_TEST_PG:-}" ] && [ -d /usr/lib/postgresql ]; then
  DUMO_TEST_PG=$(bash scripts/pg-cluster.sh start "$pgdir" "${DUMO_TEST_PG_PORT:-55432}")
  export DUMO_TEST_PG
fi

if [ "$fuzz_seconds" -gt 0 ] && [ -d build-fuzz/bin ]; then
  for f in build-fuzz/bin/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="fuzz/corpus/${name#fuzz_}"
    mkdir -p "build-fuzz/corpus/$name"
    echo "fuzz: $name for ${fuzz_seconds}s"
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "build-fuzz/corpus/$name" \
      $( [ -d "$corpus" ] && echo "$corpus" ) >"build-fuzz/$name.log" 2>&1 \
      || { tail -50 "build-fuzz/$name.log"; echo "fuzz target $name failed"; exit 1; }
  done
fi

(cd build && ctest -j "$jobs" --output-on-failure)

# With DUMO_SANITIZE=1, the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (see that
# script). The second build roughly doubles the time of this script.
if [ "${DUMO_SANITIZE:-0}" != 0 ]; then
  bash scripts/sanitize-tests.sh "$jobs"
fi
