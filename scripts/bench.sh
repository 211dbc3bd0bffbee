#!/usr/bin/env bash
# Builds the benchmarks and runs them: DES-EDE2 deciphering against OpenSSL's and Crypto++'s,
# the envelope reader and DecryptFile against Crypto++'s reader, then a complete installation
# against Crypto++'s reader, its stages alone and an NSIS installer under Wine, the archive
# stage against unzip, and peak memory. Arguments go to the installation benchmark: the size of
# back05.avi in MiB (200; half of it is measured too) and the number of rounds (5). About eight
# minutes on two cores; temporary files go to $TMPDIR. Then the whole program against the
# machine's limit, NSIS, unzip and cp -r at 10 MiB, 100 MiB and 1 GiB (QZR_BENCH_SIZES sets
# others, as "10 100"): about fifteen minutes more, 5 GB of temporary files at most.
# QZR_BUILD_DIR names another build folder than build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QZR_BUILD_DIR:-build}"
bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DQZR_WERROR=ON >/dev/null
cmake --build "$build" --target qzr_bench_decrypt qzr_bench_install qzr_bench_machine
echo "== Deciphering, the envelope reader and DecryptFile"
"$build"/bench/qzr_bench_decrypt
echo
echo "== The installation, the archive stage and peak memory"
"$build"/bench/qzr_bench_install "$@"
echo
echo "== The whole program at the machine's limit, against NSIS, unzip and cp -r"
# shellcheck disable=SC2086
"$build"/bench/qzr_bench_machine ${QZR_BENCH_SIZES:-10 100 1024}
