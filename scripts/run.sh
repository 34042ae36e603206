#!/usr/bin/env bash
# Builds the Windows deliverables and starts Vorlane under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh
for tree in win32:i686 win64:x86_64; do
  cmake -S . -B build/${tree%%:*} -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-${tree##*:}.cmake >/dev/null
  cmake --build build/${tree%%:*} -j"$(nproc)" >/dev/null
done
if [ ! -f build/dist/Vorlane.exe ]; then
  echo "Vorlane.exe is not built yet: this version has the core and the hook libraries only."
  echo "Built so far: $(ls build/dist 2>/dev/null | tr '\n' ' ')"
  exit 0
fi
exec scripts/wine-run.sh build/dist/Vorlane.exe
