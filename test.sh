#!/bin/sh
# Builds Vantrel twice, plain (build/) and with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and runs every test in both.
# Exits non-zero when a build or any test fails.
set -eu
cd "$(dirname "$0")"

scripts/bootstrap.sh

status=0
build_and_test() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j2
    (cd "$dir" && ctest --output-on-failure) || status=1
}

build_and_test build
build_and_test build-asan -DVANTREL_SANITIZE=ON
exit $status
