#!/bin/sh
# Builds Vantrel, optimised and only the window, vantrel-cli and the
# simulated logger, in build-run/, and opens it against a freshly started
# simulated logger.
# The settings file of this run lives in .run/config and its flight library
# in .run/data, never in the user's own folders.
# Options after -- go to the simulated logger, for another flight:
#     ./run.sh -- --seed 2 --records 1500
# (vantrel-logger-sim --help lists them).
set -eu
if [ "$#" -gt 0 ]; then
    if [ "$1" != "--" ]; then
        echo "usage: ./run.sh [-- SIMULATOR-OPTION...]   (for example ./run.sh -- --seed 2 --records 1500)" >&2
        exit 2
    fi
    shift
fi
cd "$(dirname "$0")"
repo=$(pwd)

scripts/bootstrap.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=OFF
cmake --build build-run -j2 --target vantrel vantrel-cli vantrel-logger-sim

run_dir="$repo/.run"
link="$run_dir/ttyVantrelSim"
mkdir -p "$run_dir/config/vantrel"
rm -f "$link"

build-run/sim/vantrel-logger-sim --link "$link" "$@" >"$run_dir/sim.log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true' EXIT INT TERM

# The simulator makes the link once its pseudo-terminal is ready.
tries=0
while [ ! -e "$link" ]; do
    if ! kill -0 "$sim_pid" 2>/dev/null || [ "$tries" -ge 100 ]; then
        echo "run.sh: the simulated logger did not start; see $run_dir/sim.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done

cat >"$run_dir/config/vantrel/logger3.ini" <<INI
[ComPort1]
Port=$link
BaudRate=38400
StopBits=1
DataBits=8
Parity=None
FlowControl=None
INI

# The simulated logger's altitude channel in metres above the field: it
# records 8000 + 40 per metre on the 16-bit ADC, so metre = raw x 0.025 - 200.
# Set once, so a calibration changed in a run stays for the next.
if ! grep -qs '^adc16\\' "$run_dir/config/vantrel/vantrel.conf"; then
    XDG_CONFIG_HOME="$run_dir/config" build-run/src/cli/vantrel-cli calibrate adc16 \
        --name altitude --unit m --gain 0.025 --offset -200 >/dev/null
fi

XDG_CONFIG_HOME="$run_dir/config" XDG_DATA_HOME="$run_dir/data" build-run/src/app/vantrel
