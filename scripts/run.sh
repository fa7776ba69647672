#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in examples/, where the
# start pictures bild1.jpg and bild2.jpg lie.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh release motivo
cd examples
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Motivo on a virtual display (Xvfb)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ../build/release/app/motivo
fi
exec ../build/release/app/motivo
