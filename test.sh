#!/bin/sh
# Builds Vantrel twice, plain (build/) and with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and runs every test in both;
# then a short fuzz pass (scripts/fuzz.sh) and the Debian package
# (scripts/package.sh), checked by lintian.
# Exits non-zero when a build or any test fails.
set -eu
cd "$(dirname "$0")"

scripts/bootstrap.sh

status=0
retried=""
build_and_test() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j2
    # A test that fails is run once more: the few that run in real time over a
    # pseudo-terminal, and LeakSanitizer's tracer at exit, can stumble on a
    # loaded machine. A test that fails twice fails the run; one that needed
    # the second run is named at the end, so a retry never hides a fault unseen.
    if ! (cd "$dir" && ctest --output-on-failure); then
        failed=$(cut -d: -f2 "$dir/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
        echo "test.sh: run again in $dir: $failed"
        retried="$retried $dir: $failed;"
        (cd "$dir" && ctest --output-on-failure --rerun-failed) || status=1
    fi
}

build_and_test build
build_and_test build-asan -DVANTREL_SANITIZE=ON
# A short fuzz pass: each target of fuzz/ for 25 s, built with clang in
# build-fuzz/; it reads the kept corpus and leaves it as it is.
scripts/fuzz.sh 25 || status=1
# The Debian package, built once in Release, with lintian's verdict on it.
if package=$(scripts/package.sh); then
    lintian --fail-on error "$package" || status=1
else
    status=1
fi
if [ -n "$retried" ]; then
    echo "test.sh: tests that failed once and were run again:$retried"
fi
exit $status
