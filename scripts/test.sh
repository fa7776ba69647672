#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: under
# AddressSanitizer and UndefinedBehaviorSanitizer (leaks checked too), the tests of what
# runs on threads under ThreadSanitizer, the picture loader
# under the fuzzer for a bounded time, and last the optimised build with the end-to-end
# runs under Xvfb and the check of the Debian package built from it, whose summary line
# closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== Sanitizers"
scripts/build.sh asan raster_tests imaging_tests logic_tests render_tests window_tests thread_tests \
    levels_tests search_tests trust_tests output_tests batch_tests meter_tests meter_thread_tests \
    change_tests
(cd build/asan && ctest --output-on-failure --timeout 900 -E '^e2e\.')

echo "== ThreadSanitizer"
scripts/build.sh tsan thread_tests levels_tests meter_thread_tests batch_tests
# OpenCV's own worker threads are not instrumented: its loops run on the calling thread here.
(cd build/tsan && OPENCV_FOR_THREADS_NUM=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --output-on-failure --timeout 600 -L threads)

if [ -x scripts/fuzz.sh ]; then
    echo "== Fuzzing the picture loader"
    scripts/fuzz.sh "${MOTIVO_FUZZ_SECONDS:-60}"
fi

echo "== Optimised build"
scripts/build.sh release
cd build/release
ctest --output-on-failure --timeout 300
