#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a higher layer, naming each such include. The
# layers and their ranks are in layers.txt beside this script: the longest folder that matches a
# path gives its rank, and an include may point only to the same or a lower rank. A call that
# must go up goes through a seam declared below and answered above.
#   check-layers.sh <src-folder> [layers-file]
#   check-layers.sh --self-test [layers-file]   plants an upward include in every layer of a
#                                               scratch tree and checks that each is named
set -u
here=$(cd "$(dirname "$0")" && pwd)

check() {
    local src=$1 layers=$2
    (cd "$src" && find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort | xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"') \
        | awk -v layers="$layers" '
        BEGIN {
            while ((getline line < layers) > 0) {
                if (line ~ /^[[:space:]]*(#|$)/) continue
                split(line, field, /[[:space:]]+/)
                rank[field[1]] = field[2]
            }
        }
        function rankOf(path,    folder, best, length_) {
            best = ""
            for (folder in rank)
                if (index(path, folder "/") == 1 && length(folder) > length(best)) best = folder
            return best
        }
        {
            file = $0; sub(/:.*/, "", file)
            line = $0; sub(/^[^:]*:/, "", line); number = line; sub(/:.*/, "", number); sub(/^[^:]*:/, "", line)
            target = line; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
            from = rankOf(file); to = rankOf(target)
            if (from == "" || to == "") next
            if (rank[to] + 0 > rank[from] + 0) {
                printf "src/%s:%s includes %s: %s (%s) may not include %s (%s)\n", file, number, target, from, rank[from], to, rank[to]
                found = 1
            }
        }
        END { exit found ? 1 : 0 }'
}

if [[ "${1:-}" == --self-test ]]; then
    layers=${2:-$here/layers.txt}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mapfile -t folders < <(grep -Ev '^[[:space:]]*(#|$)' "$layers" | sort -k2,2n -k1,1 | awk '{ print $1 }')
    top=${folders[${#folders[@]}-1]}
    planted=0
    for folder in "${folders[@]}"; do
        mkdir -p "$scratch/$folder" "$scratch/$top"
        echo '#pragma once' > "$scratch/$top/Higher.h"
        [[ "$folder" == "$top" ]] && continue
        printf '#include "%s/Higher.h"\n' "$top" > "$scratch/$folder/Planted.cpp"
        planted=$((planted + 1))
    done
    report=$(check "$scratch" "$layers")
    named=$(grep -c 'Planted.cpp:1 includes' <<< "$report")
    if [[ "$named" -ne "$planted" ]]; then
        echo "the check named $named of $planted upward includes planted, one in each layer below the top:"
        echo "$report"
        exit 1
    fi
    echo "the check names an upward include planted in each of the $planted layers below the top"
    exit 0
fi

src=${1:?usage: check-layers.sh <src-folder> [layers-file]}
layers=${2:-$here/layers.txt}
if ! report=$(check "$src" "$layers"); then
    echo "Includes that point up a layer (see tests/layering/layers.txt); go through a seam instead:"
    echo "$report"
    exit 1
fi
echo "layers ok"
