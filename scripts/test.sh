#!/bin/sh
# Installs what the tests need (Debian packages, as root), builds every target and runs
# every test through ctest.
set -eu
cd "$(dirname "$0")/.."

packages=$(cat scripts/packages/*.txt | sed 's/#.*//' | tr -s ' \n' ' ')
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  case "$missing" in *:i386*) dpkg --add-architecture i386 ;; esac
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

cmake -S . -B build/test -DTOLVANE_SANITIZE=ON
cmake --build build/test -j "$(nproc)"
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
