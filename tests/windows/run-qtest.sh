#!/usr/bin/env bash
# Runs a Qt Test program under Wine and prints its report. Qt Test on Windows sends its report to the
# debugger instead of standard output when the process has no console, as under Wine with pipes, so the
# report goes to a file, printed when the program has ended.
#
#   run-qtest.sh WINE PROGRAM [ARGS...]
set -u
wine=$1
program=$2
shift 2
log=$(mktemp --suffix=.txt)
"$wine" "$program" -o "Z:$log,txt" "$@"
status=$?
cat "$log"
rm -f "$log"
exit "$status"
