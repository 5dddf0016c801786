#!/bin/bash
# The bash completion of vantrel-cli: what a Tab offers after each part of a
# command line, and that every option the --help synopsis gives a command is
# offered for it. Uses bash-completion's helpers where installed, else small
# stand-ins for the two the script calls.
# Usage: completion.sh COMPLETION_SCRIPT VANTREL_CLI
set -u
script=$1
cli=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [[ -r /usr/share/bash-completion/bash_completion ]]; then
    source /usr/share/bash-completion/bash_completion
else
    _init_completion() {
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    }
    _filedir() { COMPREPLY=($(compgen -f -- "$cur")); }
    compopt() { :; }
fi
source "$script"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export XDG_DATA_HOME=$folder/data XDG_CONFIG_HOME=$folder/config
cd "$folder" || exit 1
touch flight.vfd track.gpx
mkdir -p bin && ln -s "$cli" bin/vantrel-cli
export PATH=$folder/bin:$PATH

# Offers for the line, the last word being completed.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMPREPLY=()
    _vantrel_cli
    [[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
    local wanted=$1
    shift
    local got
    got=$(offers "$@")
    [[ $got == "$wanted" ]] || fail "'$*': offered '$got', wanted '$wanted'"
}

expect "delete download dump " vantrel-cli d
expect "--4800 " vantrel-cli write-config --48
expect "gpx " vantrel-cli export 1 --format g
expect "igc " vantrel-cli export 1 --format i
expect "ground_speed " vantrel-cli export 1 -o f.kmz --color-by g
expect "" vantrel-cli takeoff 1 --record ""
expect "" vantrel-cli takeoff 1 --takeoff-record ""
expect "0.06 0.26 0.5 " vantrel-cli write-config --interval 0.
expect "adc16,speed,rc1 adc16,speed,rc2 adc16,speed,rc3 " vantrel-cli write-config --record adc16,speed,r
expect "flight.vfd " vantrel-cli import fl
expect "track.gpx " vantrel-cli download -o tr
expect "--json " vantrel-cli flights --j
expect "--no-library " vantrel-cli download --port x --no
expect "calibrate calibration check club compare config " vantrel-cli c
expect "pull push " vantrel-cli club pu
expect "--json " vantrel-cli club status --j
expect "--help --server " vantrel-cli club add-pilot alice -
expect "takeoff " vantrel-cli compare 1 2 --align t
expect "glide_ratio ground_speed " vantrel-cli stats 1 --histogram g
expect "rc1 rc2 rc3 " vantrel-cli calibrate r

# --sort offers exactly the keys the program takes: those its refusal lists.
keys=$("$cli" flights --sort x 2>&1 | sed -n "s/.*is none of //p" | tr -d ',' | tr ' ' '\n' | sort | tr '\n' ' ')
[[ -n $keys ]] || fail "flights --sort x listed no keys"
expect "$keys" vantrel-cli flights --sort ""

# Flight ids come from the library on the line; its table's heading is none.
# A missing one offers none and is not created; a command that stores creates it.
expect "" vantrel-cli export --library "$folder/l.sqlite" ""
[[ ! -e $folder/l.sqlite ]] || fail "completing created the library"
"$cli" import flight.vfd --library "$folder/l.sqlite" 2>/dev/null
"$cli" flights --library "$folder/l.sqlite" >/dev/null || fail "an empty library"
expect "" vantrel-cli export --library "$folder/l.sqlite" ""

# Every option of the synopsis is offered for its command.
synopsis=$("$cli" --help | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
for command in config write-config download flights export dump import note delete check stats phases compare calibration calibrate takeoff report ports; do
    options=$(echo "$synopsis" | awk -v c="$command" '
        /^    vantrel-cli / { inside = ($2 == c) }
        inside' | grep -oE -- '(^|[ [|])--?[a-z0-9-]+' | sed 's/^[ [|]*//' | sort -u)
    [[ -n $options ]] || [[ $command == note ]] || [[ $command == delete ]] || [[ $command == import ]] ||
        fail "no options for $command in the synopsis"
    offered=" $(offers vantrel-cli "$command" -)"
    for option in $options; do
        [[ $offered == *" $option "* ]] || fail "$command: $option is not offered (offered:$offered)"
    done
done

[[ $failures -eq 0 ]] || exit 1
echo "completion checked"
