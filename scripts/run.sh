#!/usr/bin/env bash
# Installs what is missing, builds taston and starts it on the bundled TASTON.cfg.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target taston
cd build
exec ./taston
