#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang, optimised and sanitized,
# in build-fuzz/ and runs each for a fixed time, starting from the seeds that
# the simulated logger's sessions give and the corpus kept in fuzz/corpus/.
#   scripts/fuzz.sh                 the short pass that test.sh runs: 25 s per target
#   scripts/fuzz.sh --merge 3600    a campaign: an hour per target, its finds kept
# A pass reads the kept corpus, fuzz/corpus/TARGET/, and puts what it finds in
# build-fuzz/corpus/TARGET/; only --merge merges those finds, minimised, into
# the kept corpus, so the tests leave the work tree as they found it.
# Exits non-zero when a target breaks a rule; the input that did it is kept
# in build-fuzz/findings/ and replays with build-fuzz/fuzz/fuzz_<target> <file>.
set -eu
cd "$(dirname "$0")/.."

# Each target with the longest input it is fed.
targets="protocol:4096 settings:2048 export:2048 library:65536"

merge=false
if [ "${1:-}" = --merge ]; then
    merge=true
    shift
fi
seconds=${1:-25}
dir=build-fuzz

# ASan keeps the stack of every allocation in a store that only grows; over a
# long run that store took most of the settings target's time. A finding
# replays with every stack, so the runs here keep none.
export ASAN_OPTIONS="malloc_context_size=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

CXX=clang++ cmake -S . -B "$dir" -G Ninja -DVANTREL_FUZZ=ON -DVANTREL_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j2 --target fuzz_targets

rm -rf "$dir/seeds"
"$dir/fuzz/fuzz_seeds" "$dir/seeds"
mkdir -p "$dir/findings"

status=0
total=0
for entry in $targets; do
    target=${entry%%:*}
    binary="$dir/fuzz/fuzz_$target"
    kept=fuzz/corpus/$target
    found="$dir/corpus/$target"
    log="$dir/fuzz-$target.log"
    mkdir -p "$kept" "$found"
    if "$binary" -max_total_time="$seconds" -timeout=30 -max_len="${entry#*:}" \
        -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
        "$found" "$kept" "$dir/seeds/$target" >"$log" 2>&1; then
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

    [ "$merge" = true ] || continue
    # The kept corpus again, minimised: the smallest set of inputs that covers
    # what it and this pass's finds cover.
    merged="$dir/merged/$target"
    rm -rf "$merged" && mkdir -p "$merged"
    if "$binary" -merge=1 -timeout=30 -max_len="${entry#*:}" "$merged" "$kept" "$found" \
        >"$dir/merge-$target.log" 2>&1; then
        rm -rf "$kept" "$found" && mv "$merged" "$kept"
    else
        echo "fuzz_$target: the merge failed (see $dir/merge-$target.log); the kept corpus stays"
    fi
done
echo "fuzz: $total executions in all"
exit $status
