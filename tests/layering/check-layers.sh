#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a higher layer, naming each such include. The
# layers and their ranks are in layers.txt beside this script: the longest folder that matches a
# path gives its rank, and an include may point only to the same or a lower rank. A call that
# must go up goes through a seam declared below and answered above.
#   check-layers.sh <src-folder> [layers-file]
#   check-layers.sh --self-test [layers-file]   plants upward includes of every form in every
#                                               layer of a scratch tree and checks that each is named
set -u
here=$(cd "$(dirname "$0")" && pwd)

# Every include form counts: "folder/X.h" (found beside the including file first, as the
# compiler looks, else under src/), "./X.h" and "../folder/X.h" resolved against the including
# file, and <folder/X.h> under src/. An include that names no file of src/ is no layer's.
check() {
    local src=$1 layers=$2 files
    files=$(cd "$src" && find . \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
    [[ -z "$files" ]] && return 0
    (cd "$src" && xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' <<< "$files") \
        | awk -v layers="$layers" -v fileList="$files" '
        BEGIN {
            while ((getline line < layers) > 0) {
                if (line ~ /^[[:space:]]*(#|$)/) continue
                split(line, field, /[[:space:]]+/)
                rank[field[1]] = field[2]
            }
            count = split(fileList, known, "\n")
            for (i = 1; i <= count; i++) exists[known[i]] = 1
        }
        function rankOf(path,    folder, best) {
            best = ""
            for (folder in rank)
                if (index(path, folder "/") == 1 && length(folder) > length(best)) best = folder
            return best
        }
        # The path with its "." and ".." parts taken out; "" when it climbs above src/.
        function normalized(path,    part, count, i, depth, out, result) {
            count = split(path, part, "/")
            depth = 0
            for (i = 1; i <= count; i++) {
                if (part[i] == "" || part[i] == ".") continue
                if (part[i] == "..") {
                    if (depth == 0) return ""
                    depth--
                    continue
                }
                out[++depth] = part[i]
            }
            result = ""
            for (i = 1; i <= depth; i++) result = result (i > 1 ? "/" : "") out[i]
            return result
        }
        function directoryOf(path) {
            if (path !~ /\//) return ""
            sub(/\/[^\/]*$/, "", path)
            return path
        }
        {
            file = $0; sub(/:.*/, "", file)
            line = $0; sub(/^[^:]*:/, "", line); number = line; sub(/:.*/, "", number); sub(/^[^:]*:/, "", line)
            quoted = line ~ /include[[:space:]]*"/
            target = line
            if (quoted) { sub(/^[^"]*"/, "", target); sub(/".*$/, "", target) }
            else { sub(/^[^<]*</, "", target); sub(/>.*$/, "", target) }
            resolved = ""
            if (quoted) {
                directory = directoryOf(file)
                beside = normalized((directory == "" ? "" : directory "/") target)
                if (target ~ /^\.\.?\// || (beside != "" && beside in exists)) resolved = beside
            }
            if (resolved == "" && !(quoted && target ~ /^\.\.?\//)) resolved = normalized(target)
            if (resolved == "") next
            from = rankOf(file); to = rankOf(resolved)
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
    # Each form an upward include can take: from src/, against the including file with and
    # without "./", and in angle brackets.
    planted=0
    for folder in "${folders[@]}"; do
        mkdir -p "$scratch/$folder" "$scratch/$top"
        echo '#pragma once' > "$scratch/$top/Higher.h"
        [[ "$folder" == "$top" ]] && continue
        up=$(sed 's|[^/]*|..|g' <<< "$folder")
        {
            printf '#include "%s/Higher.h"\n' "$top"
            printf '#include "%s/%s/Higher.h"\n' "$up" "$top"
            printf '#include "./%s/%s/Higher.h"\n' "$up" "$top"
            printf '# include <%s/Higher.h>\n' "$top"
        } > "$scratch/$folder/Planted.cpp"
        planted=$((planted + 4))
    done
    # Includes that stay in their layer, or name no file of src/, are no finding.
    mkdir -p "$scratch/${folders[0]}"
    printf '#include "Beside.h"\n#include "./Beside.h"\n#include <vector>\n#include "../../outside/X.h"\n' \
        > "$scratch/${folders[0]}/Level.cpp"
    echo '#pragma once' > "$scratch/${folders[0]}/Beside.h"
    report=$(check "$scratch" "$layers")
    named=$(grep -c 'Planted.cpp:[1-4] includes' <<< "$report")
    strays=$(grep -vc 'Planted.cpp:[1-4] includes' <<< "$report")
    [[ -z "$report" ]] && strays=0
    if [[ "$named" -ne "$planted" || "$strays" -ne 0 ]]; then
        echo "the check named $named of $planted upward includes planted, four forms in each layer below the top, and $strays others:"
        echo "$report"
        exit 1
    fi
    echo "the check names each of the $planted upward includes planted, four forms in each layer below the top"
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
