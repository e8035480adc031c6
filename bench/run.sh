#!/bin/sh
# The benchmark in one command, as root (dropping the caches needs it):
#   sudo bench/run.sh [--files 2000000] [--runs 5] [--trees FOLDER] [--no-cold] ...
#   sudo bench/run.sh --share [--cpus 0]     # a tree of 20 000 files on an sshfs share
# Installs its tools, builds a Release tolvane in build/bench and writes its trees and
# outputs below build/bench unless --trees names another folder.
set -eu
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh: run as root, so that the caches can be dropped" >&2
  exit 1
fi

tools="tree:tree fd-find:fdfind strace:strace time:/usr/bin/time python3:/usr/bin/python3"
for arg in "$@"; do
  [ "$arg" = "--share" ] && tools="$tools sshfs:sshfs openssh-server:/usr/sbin/sshd"
done
missing=""
for tool in $tools; do
  command -v "${tool#*:}" >/dev/null 2>&1 || missing="$missing ${tool%%:*}"
done
# The chart of bench/README.md is drawn with Debian's matplotlib.
/usr/bin/python3 -c "import matplotlib" 2>/dev/null || missing="$missing python3-matplotlib"
if [ -n "$missing" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF >/dev/null
# At most 8 jobs: the machines it runs on are shared with other builds.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build build/bench -j "$jobs" --target tolvane >/dev/null
# The floor: the kernel work alone, which every figure is set against.
g++ -std=c++17 -O2 -Wall -Wextra -Werror -pthread bench/floor.cpp -o build/bench/floor

# run.py stops what it starts (the share's sshd and mount) however it ends.
/usr/bin/python3 bench/run.py --tolvane build/bench/tolvane --floor build/bench/floor \
  --out build/bench/out "$@"
# The chart at the top of bench/README.md, from the latest results of every kind of run
# that build/bench/out holds.
/usr/bin/python3 bench/chart.py build/bench/out bench/latest.svg
