#!/usr/bin/env bash
# Builds the suites that a sanitizer checks, in a build folder of its own, and runs them:
#   bash scripts/sanitize.sh address   the unit suites (labels unit and threads) under
#                                      AddressSanitizer and UBSan, in build-asan/
#   bash scripts/sanitize.sh thread    the tests of the threaded envelope reader and extraction
#                                      stream (label threads) under ThreadSanitizer, in
#                                      build-tsan/
# Only those suites and what they link are built there (the targets qzr_suites_<label>), with
# their own distribution folder. Any finding fails the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  address)
    build=build-asan sanitize=address,undefined labels='^(unit|threads)$'
    targets=(qzr_suites_unit qzr_suites_threads)
    ;;
  thread)
    build=build-tsan sanitize=thread labels='^threads$'
    targets=(qzr_suites_threads)
    ;;
  *)
    sed -n '2,9p' "$0" >&2
    exit 2
    ;;
esac

cmake -S . -B "$build" -G Ninja -DQZR_WERROR=ON -DQZR_SANITIZE="$sanitize" \
  -DQZR_DIST_DIR="$PWD/$build/dist" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Qt's and fontconfig's caches live until the process ends; leaks of ours are reported.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/leaks.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# A sanitized process runs several times slower; the build gives each test five minutes.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" -L "$labels" --output-on-failure \
  -j "$(nproc)"
