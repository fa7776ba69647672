#!/usr/bin/env bash
# Configures (once) and builds one variant into build/VARIANT.
#   build.sh release [TARGET...]   optimised build with tests and benchmarks
#   build.sh asan [TARGET...]      AddressSanitizer and UndefinedBehaviorSanitizer
#   build.sh tsan [TARGET...]      ThreadSanitizer, for the tests of what runs on threads
set -euo pipefail
cd "$(dirname "$0")/.."

variant=${1:-release}
shift || true
dir=build/$variant
case $variant in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOTIVO_SANITIZE=ON -DMOTIVO_BENCH=OFF) ;;
    tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOTIVO_TSAN=ON -DMOTIVO_BENCH=OFF) ;;
    *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" "${targets[@]}"
