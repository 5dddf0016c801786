#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang, sanitized, in build-fuzz/
# and runs each for a fixed time, starting from the seeds that the simulated
# logger's sessions give and the corpus that earlier runs kept.
#   scripts/fuzz.sh        the short pass that test.sh runs: 25 s per target
#   scripts/fuzz.sh 300    a long pass: 300 s per target
# Exits non-zero when a target breaks a rule; the input that did it is kept
# in build-fuzz/findings/ and replays with build-fuzz/fuzz/fuzz_<target> <file>.
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-25}
dir=build-fuzz

CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVANTREL_FUZZ=ON -DVANTREL_SANITIZE=ON >/dev/null
cmake --build "$dir" -j2 --target fuzz_targets

rm -rf "$dir/seeds"
"$dir/fuzz/fuzz_seeds" "$dir/seeds"
mkdir -p "$dir/findings"

status=0
total=0
for entry in protocol:4096 settings:2048 export:2048 library:65536; do
    target=${entry%%:*}
    corpus="$dir/corpus/$target"
    log="$dir/fuzz-$target.log"
    mkdir -p "$corpus"
    if "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -max_len="${entry#*:}" \
        -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
        "$corpus" "$dir/seeds/$target" >"$log" 2>&1; then
        result="no fault"
    else
        result="FAULT (see $log)"
        status=1
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    runs=${runs:-0}
    total=$((total + runs))
    echo "fuzz_$target: $runs executions in $seconds s, $result"
done
echo "fuzz: $total executions in all"
exit $status
