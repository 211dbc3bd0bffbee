#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test suite, then the Windows build
# and its suites under Wine, a short run of each fuzzer, the format and lint checks, and the unit
# suites under AddressSanitizer and UBSan and the threaded ones under ThreadSanitizer. Each step
# runs whatever an earlier one found, so that one finding hides no other; the script fails when
# any step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

failed=()
# Each step says how long it took, so that a slower CI shows where.
step() {
  local name=$1 start=$SECONDS
  shift
  echo "test.sh: $name"
  "$@" || failed+=("$name")
  echo "test.sh: $name: $((SECONDS - start)) s"
}
start=$SECONDS
cmake -S . -B build -G Ninja -DQZR_WERROR=ON
cmake --build build
echo "test.sh: the build: $((SECONDS - start)) s"

# The suites' temporary folders on tmpfs where the machine has one: every job puts each change
# on the disk before the next (docs/journal.md), which on tmpfs costs nothing, and the fault walks
# run thousands of jobs. The power-cut suite makes a disk of its own.
tests_tmp=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  tests_tmp=$(mktemp -d /dev/shm/qzr-tests.XXXXXX)
  trap 'rm -rf "$tests_tmp"' EXIT
fi
step "the test suites" env QT_QPA_PLATFORM=offscreen ${tests_tmp:+TMPDIR="$tests_tmp"} \
  ctest --test-dir build --output-on-failure -j "$(nproc)"
# The Windows build with this build's tools, and its suites under Wine.
windows() {
  QZR_HOST_BUILD=build bash scripts/build-windows.sh &&
    ctest --test-dir build-windows --output-on-failure -j "$(nproc)"
}
step "the Windows build and its suites under Wine" windows
# From the seeds that mkdist makes; fails on any finding.
step "the fuzzers" bash scripts/fuzz.sh
step "the format" bash scripts/lint.sh format
step "clang-tidy" bash scripts/lint.sh tidy build
step "AddressSanitizer and UBSan" bash scripts/sanitize.sh address
step "ThreadSanitizer" bash scripts/sanitize.sh thread

if ((${#failed[@]} != 0)); then
  printf 'test.sh: failed: %s (see its report above).\n' "${failed[@]}" >&2
  exit 1
fi
echo "test.sh: every test suite passed, the fuzzers, the lint and the sanitizers found nothing."
