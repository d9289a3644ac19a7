#!/usr/bin/env bash
# Fails when the program exports functions or data of its own: nothing loads a symbol of ours by name
# (the backend modules are whole in themselves), and an exported table of them is mapped and searched
# by the dynamic loader for every symbol of every library at each start.
set -u
program=${1:?usage: check-exported-symbols.sh <program>}
symbols=$(readelf --dyn-syms --wide "$program") || { echo "cannot read $program"; exit 1; }
# Defined symbols only (an undefined one has section index UND), demangled.
own=$(awk '$7 != "UND" && $8 != "" { print $8 }' <<<"$symbols" | sed 's/@.*//' | c++filt | grep -E '(^|[^[:alnum:]_:])(vu|platform)::')
if [[ -n "$own" ]]; then
    echo "$program exports $(wc -l <<<"$own") symbols of its own, for example:"
    head -5 <<<"$own"
    exit 1
fi
echo "no symbol of the program's own exported"
