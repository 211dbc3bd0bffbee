#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, AddressSanitizer, UBSan) with their seed
# corpus from mkdist, and runs each for a while. Fails when a fuzzer finds a crash, a leak, a
# hang or a broken invariant, and names the input that shows it.
#   bash scripts/fuzz.sh                       every target for 30 s (the short run of test.sh)
#   bash scripts/fuzz.sh --seconds 3600 fuzz_listing [-- libFuzzer flags...]
# FUZZ_SECONDS sets the default time. What a run finds is kept in build-fuzz/fuzz/corpus/<t>
# (the next run starts from it) and build-fuzz/fuzz/findings/<t>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
targets=()
extra=()
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if ((${#targets[@]} == 0)); then
  targets=(fuzz_envelope fuzz_container fuzz_listing fuzz_member_names)
fi

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQZR_FUZZ=ON \
  -DQZR_BUILD_TESTS=OFF -DQZR_WERROR=ON >/dev/null
cmake --build "$build" -j 2 --target qzr_fuzz

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  seeds=$build/fuzz/seeds/$name
  corpus=$build/fuzz/corpus/$name
  findings=$build/fuzz/findings/$name
  log=$build/fuzz/$target.log
  if [ ! -d "$seeds" ]; then
    echo "fuzz.sh: no such target: $target" >&2
    exit 2
  fi
  mkdir -p "$corpus" "$findings"
  flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$findings/")
  if [ -f "fuzz/$name.dict" ]; then
    flags+=(-dict="fuzz/$name.dict")
  fi
  echo "== $target: ${seconds} s from $(ls "$seeds" | wc -l) seeds and $(ls "$corpus" | wc -l) corpus inputs"
  stamp=$build/fuzz/$target.started
  touch "$stamp"
  status=0
  "$build/fuzz/$target" "${flags[@]}" "${extra[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # Fork mode prints no final stats; its last progress line counts the runs.
  runs=${runs:-$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)}
  if ((status == 0)); then
    echo "   $target: no failure in ${runs:-?} runs; corpus now $(ls "$corpus" | wc -l) inputs"
  else
    failed+=("$target")
    echo "   $target: FAILED (exit $status); the end of its log $log:"
    tail -n 40 "$log" | sed 's/^/     /'
    find "$findings" -type f -newer "$stamp" | while read -r input; do
      echo "   reproduce with: $build/fuzz/$target $input"
    done
  fi
done

if ((${#failed[@]})); then
  echo "Fuzzing found failures in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing: no failures in ${targets[*]}"
