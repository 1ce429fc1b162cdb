#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing:
# among them the full Java runtime, whose window toolkit the desktop host's
# window needs, and Xvfb, the virtual X server of the window's test.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libstb-dev nlohmann-json3-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  openjdk-17-jdk-headless
  openjdk-17-jre xvfb
  fonts-dejavu-core fonts-ipafont-gothic
  libplist-dev rapidjson-dev libsimdjson-dev
  libpng-dev libjpeg62-turbo-dev
  curl nginx
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
