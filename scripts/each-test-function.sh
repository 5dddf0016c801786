#!/bin/sh
# Runs each test function of the Qt Test executables alone, once
# (EXECUTABLE FUNCTION), in the folder and with the environment that ctest
# gives the executable: a function that leans on one run before it fails
# here. On demand, not part of test.sh.
#   scripts/each-test-function.sh [BUILD_DIR [CTEST_REGEX]]
# Prints a line for each function run and the output of each one that
# fails; exits 1 when any fails.
set -eu
build=$(cd "${1:-build}" && pwd)
regex=${2:-.}
failed=0

for test in $(cd "$build" && ctest -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: *//p'); do
    details=$(cd "$build" && ctest -N -V -R "^$test\$")
    command=$(printf '%s\n' "$details" | sed -n 's/^[0-9]*: Test command: *//p')
    folder=$(printf '%s\n' "$details" | sed -n 's/^[0-9]*: Working Directory: *//p')
    environment=$(printf '%s\n' "$details" | sed -n 's/^[0-9]*:  *\([A-Z_][A-Z0-9_]*=[^ ]*\)$/\1/p')
    # Only Qt Test executables list their functions.
    if [ ! -x "$command" ] || ! functions=$(cd "$folder" && env $environment "$command" -functions 2>/dev/null); then
        echo "skip $test (not a built Qt Test executable)"
        continue
    fi
    for function in $(printf '%s\n' "$functions" | sed 's/()$//'); do
        if output=$(cd "$folder" && env $environment "$command" "$function" 2>&1); then
            echo "pass $test $function"
        else
            printf 'FAIL %s %s\n%s\n' "$test" "$function" "$output"
            failed=1
        fi
    done
done
exit $failed
