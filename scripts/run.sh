#!/bin/sh
# Builds tolvane where needed (installing the compiler, cmake and make through apt-get if any
# of them is missing: cmake's default generator runs make) and runs it with the arguments given.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null || ! command -v make >/dev/null
then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake g++ make
fi
if [ ! -x "$top/build/release/tolvane" ]; then
  cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF \
    -DTOLVANE_OTHER_SYSTEMS=OFF >/dev/null
fi
cmake --build "$top/build/release" -j "$(nproc)" --target tolvane >/dev/null
exec "$top/build/release/tolvane" "$@"
