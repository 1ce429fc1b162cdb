#!/usr/bin/env bash
# Builds everything and starts the app in the desktop host, which stands in
# for the Android activity: it runs the frame loop at 60 frames a second and
# prints everything the app asks of it and what it answers.
#
#   bash tools/run.sh                 run until the app finishes (or Ctrl-C)
#   bash tools/run.sh --seconds 10    stop after 10 seconds
#   bash tools/run.sh --set alert.answers=1,0 --set device.tablet=true
#
# Any option is handed to the host (see host/host.properties for the settings);
# commands on the console while it runs: tap X Y, back, pause, resume,
# answer N, banner, quit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
setting() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
java=$(setting Java_JAVA_EXECUTABLE)
main_class=$(setting TP_HOST_CLASS_PATH | tr / .)
# The packaged resources are made by the build.
export TP_RESOURCE_ROOT="${TP_RESOURCE_ROOT:-$PWD/build/resources/}"
exec "$java" -Djava.library.path=build -cp build/host/classes "$main_class" \
  --settings host/host.properties "$@"
