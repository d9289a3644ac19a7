#!/usr/bin/env bash
# Fails when the program links a library that one of its backend modules holds: those are loaded
# when a facility first needs them, and a direct link would load them again at every start.
set -u
program=${1:?usage: check-needed-libraries.sh <program> <library pattern>}
pattern=${2:?usage: check-needed-libraries.sh <program> <library pattern>}
needed=$(readelf -d "$program" | grep '(NEEDED)') || { echo "cannot read $program"; exit 1; }
linked=$(grep -E "\[($pattern)" <<<"$needed")
if [[ -n "$linked" ]]; then
    echo "$program links libraries of its backend modules; load them through the module instead:"
    echo "$linked"
    exit 1
fi
echo "no backend module's library linked"
