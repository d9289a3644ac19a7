#!/usr/bin/env bash
# check-gate.sh sanitize|tsan <gate program> <case> <report> <function>
# Runs one planted fault of the gate program (SanitizerGate.cpp) under the test command's sanitizer
# options and suppressions, and passes when the sanitizer reported it: the report's title and the
# planted function of ours in its stacks (for a GObject of ours, whose stack ends in GLib's
# allocator, the report of its size and that allocator), and the program failed.
set -uo pipefail
kind=$1 program=$2 case=$3 report=$4 function=$5
source "$(dirname "$0")/../../scripts/sanitizer-options"
vu_sanitizer_options "$kind"
output=$("$program" "$case" 2>&1)
status=$?
if ((status != 0)) && grep -q -- "$report" <<<"$output" && grep -q -- "$function" <<<"$output"; then
    echo "reported: $case ($report, in $function)"
    exit 0
fi
echo "$output"
echo "not reported: $case (exit status $status; a report \"$report\" naming $function was expected)"
exit 1
