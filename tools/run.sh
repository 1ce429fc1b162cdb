#!/usr/bin/env bash
# Builds everything and starts the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
echo "Built the engine. The app's screens and its desktop host are not built yet: nothing to start."
