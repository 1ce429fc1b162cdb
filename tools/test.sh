#!/usr/bin/env bash
# Builds everything and runs every test.  With --sanitize: an address and
# undefined-behaviour sanitizer build in build-asan/ (benchmarks skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DTP_SANITIZE=ON)
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
