#!/usr/bin/env bash
# Builds everything and starts the app in the desktop host, which stands in
# for the Android activity: it runs the frame loop at 60 frames a second and
# prints everything the app asks of it and what it answers.
#
#   bash tools/run.sh                 run until the app finishes (or Ctrl-C)
#   bash tools/run.sh --seconds 10    stop after 10 seconds
#   bash tools/run.sh --set alert.answers=1,0 --set device.tablet=true
#   bash tools/run.sh --scale 0.5     the window at half the device's size
#   bash tools/run.sh --headless --unpaced --script walk.txt
#                                     a walk through the app, with pictures
#
# Where there is a display the host shows the frames in a window (the mouse
# is a finger, Escape or Backspace the back key). Any option is handed to the
# host (see host/host.properties for the settings); commands on the console
# while it runs, and in a script: tap X Y, drag X1 Y1 X2 Y2 [SECONDS], back,
# wait SECONDS, shot FILE, tree, link TEXT (follows the shown web page's link with
# that text or address), pause, resume, answer N, banner, quit.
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
# The local API server stands in for the product's web API on 127.0.0.1; the
# app trusts the certificate authority it makes.
api_port="${TP_API_PORT:-8443}"
api_data="$PWD/build/api-data"
rm -f "$api_data/ca.pem"
build/api_server --port "$api_port" --data "$api_data" > build/api-server.log 2>&1 &
api_pid=$!
trap 'kill "$api_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s "$api_data/ca.pem" ]] && break
  kill -0 "$api_pid" 2>/dev/null || { cat build/api-server.log; exit 1; }
  sleep 0.1
done
echo "local API server on https://127.0.0.1:$api_port/api/v2 (log: build/api-server.log)"
"$java" -Djava.library.path=build -cp build/host/classes "$main_class" \
  --settings host/host.properties \
  --set "build.apiRoot=https://127.0.0.1:$api_port/api/v2" \
  --set "build.apiOrigin=https://127.0.0.1:$api_port" \
  --set "build.certificateBundle=$api_data/ca.pem" "$@"
