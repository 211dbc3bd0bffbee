#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test suite, then a short run of each
# fuzzer. The suites come first, so that a fuzzer's finding hides none of their results; the
# script fails when either fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DQZR_WERROR=ON
cmake --build build

suites=0
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)" || suites=$?
# From the seeds that mkdist makes; fails on any finding.
fuzzing=0
bash scripts/fuzz.sh || fuzzing=$?

if ((suites != 0)); then
  echo "test.sh: the test suites failed (their summary is above the fuzzers' report)." >&2
fi
if ((fuzzing != 0)); then
  echo "test.sh: a fuzzer found something (see its report above)." >&2
fi
if ((suites != 0 || fuzzing != 0)); then
  exit 1
fi
echo "test.sh: every test suite passed and the fuzzers found nothing."
