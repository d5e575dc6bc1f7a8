#!/usr/bin/env bash
# Installs what is missing, builds a Release build in build/ and starts Stowbook.
set -euo pipefail
# Started from the folder run.sh was called from, as a launcher would: a preferences file kept
# there is found first; otherwise the one in ~/.local/share is used. Called from inside the
# source tree, it starts from the home folder instead, so that a first set-up never proposes
# the tree as the data folder.
start_dir=$PWD
cd "$(dirname "$0")"
tree=$PWD
case "$(cd "$start_dir" && pwd -P)/" in
  "$(pwd -P)/"*) start_dir=${HOME:-/} ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); Stowbook needs a desktop session." >&2
  exit 1
fi
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTOWBOOK_TESTS=OFF >/dev/null
cmake --build build --target stowbook
binary=$tree/build/stowbook
cd "$start_dir"
exec "$binary"
