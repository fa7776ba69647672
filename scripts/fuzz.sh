#!/usr/bin/env bash
# Fuzzes picture loading: builds the fuzzer with clang into build/fuzz, writes the seed
# corpus, replays it with the kept regression cases, then fuzzes for a bounded time.
# Exits non-zero when an input crashes; the input is then in build/fuzz/crashes/.
#   fuzz.sh [SECONDS]   fuzzing time, default 120; 0 only replays
# Needs what scripts/install-deps.sh installs (clang, libclang-rt-14-dev).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
dir=build/fuzz
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMOTIVO_FUZZ=ON -DMOTIVO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
fi
cmake --build "$dir" --target picture_fuzzer make_corpus

export QT_QPA_PLATFORM=offscreen
# The seeds are rewritten each time; inputs that fuzzing added stay beside them.
"$dir/tests/fuzz/make_corpus" "$dir/corpus"
mkdir -p "$dir/crashes"
regressions=tests/fuzz/regressions
mkdir -p "$regressions"

options=(-max_len=1048576 -rss_limit_mb=4096 -timeout=60 -artifact_prefix="$dir/crashes/"
    -print_final_stats=1)
fuzz() {
    if ! "$dir/tests/fuzz/picture_fuzzer" "${options[@]}" "$@"; then
        echo "A crash; its input is in $dir/crashes/. Once its cause is fixed, keep the" \
            "input in $regressions/." >&2
        exit 1
    fi
}

echo "Replaying the corpus and the regression cases"
fuzz -runs=0 "$dir/corpus" "$regressions"

if [ "$seconds" -gt 0 ]; then
    echo "Fuzzing for $seconds s"
    # New inputs go into the first folder, the build's corpus; the regressions stay as kept.
    fuzz -max_total_time="$seconds" "$dir/corpus" "$regressions"
fi
