#!/bin/sh
# The manual page of vantrel-cli: man renders it without a warning, and it
# describes every command of the --help text.
# Usage: manpage.sh PAGE VANTREL_CLI
set -u
page=$1
cli=$2
failures=0
if ! command -v man >/dev/null; then
    echo "SKIP: man is not installed"
    exit 0
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "FAIL: man warns: $warnings" >&2
    failures=1
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
for command in $("$cli" --help | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | awk '$1 == "vantrel-cli" { print $2 }'); do
    echo "$text" | grep -q "^       vantrel-cli $command" || { echo "FAIL: $command not in the synopsis" >&2; failures=1; }
done
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    echo "$text" | grep -q "^$section\$" || { echo "FAIL: no section $section" >&2; failures=1; }
done
[ "$failures" -eq 0 ] && echo "manual page checked"
exit "$failures"
