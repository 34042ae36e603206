#!/usr/bin/env bash
# Builds every tree and runs every test: the platform-free core natively under
# AddressSanitizer and UBSan, the fuzz targets for a bounded time, the
# benchmarks once briefly, and the Windows tests (32- and 64-bit) under Wine
# inside one virtual X server. Exits non-zero when anything fails.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh || exit 1

jobs=$(nproc)
fuzz_seconds=${VORLANE_FUZZ_SECONDS:-30}
status=0
step() { echo; echo "== $*"; }

# The Wine prefix takes ~20 s to make the first time: make it while we build.
mkdir -p build
scripts/wine-run.sh --init >build/wine-init.log 2>&1 &
prefix_pid=$!

step "configure"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null || exit 1
cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake >/dev/null || exit 1
cmake -S . -B build/bench -DVORLANE_BENCH=ON >/dev/null || exit 1
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DVORLANE_FUZZ=ON >/dev/null || exit 1

step "build"
for tree in native win32 win64 bench fuzz; do
  cmake --build build/$tree -j"$jobs" 2>&1 | grep -Ev '^\[ *[0-9]+%\]|^(Consolidate|Scanning|Built target|-- )' 
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "build of $tree failed"; exit 1; }
done

step "fuzz (${fuzz_seconds} s each)"
for fuzzer in build/fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  corpus=build/fuzz/corpus/$(basename "$fuzzer")
  mkdir -p "$corpus"
  if "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1; then
    echo "$(basename "$fuzzer"): $(grep -E '^#[0-9]+.*DONE' "$corpus.log" | tail -1)"
  else
    tail -40 "$corpus.log"; echo "$(basename "$fuzzer") FAILED"; status=1
  fi
done

step "benchmarks (one brief run each)"
for bench in build/bench/bench/*/*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  if "$bench" --benchmark_min_time=0.05 >build/bench/last.log 2>&1; then
    grep -Ev '^(\*\*\*|Run on|CPU Caches|  L[0-9]|Load Average|\(Unknown)' build/bench/last.log
  else
    cat build/bench/last.log; echo "$bench FAILED"; status=1
  fi
done

wait "$prefix_pid" || { cat build/wine-init.log; status=1; }
rm -f build/wine-init.log

step "native tests (ASan + UBSan)"
ctest --test-dir build/native -j"$jobs" --output-on-failure || status=1

step "Windows tests under Wine"
xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/xtests.sh || status=1
WINEPREFIX="$root/build/wine/prefix" wineserver -k 2>/dev/null || true
exit $status
