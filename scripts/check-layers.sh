#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own layer
# (a folder's sub-folders, such as roll/paint/, belong to its layer).
# Layers, bottom to top; folders on one row may not include each other. The one
# exception: the editor window is the processor's own (JUCE hands every editor
# its processor), so window/ may include plugin/PluginProcessor.h.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A layer=(
    [core]=0
    [ui]=1
    [files]=2 [scan]=2 [net]=2 [host]=2
    [tools]=3
    [roll]=4
    [window]=5
    [plugin]=6
)

bad=0
for dir in "${!layer[@]}"; do
    [ -d "$dir" ] || continue
    while IFS=: read -r file line text; do
        [[ "$text" =~ include\ \"([^\"]+)\" ]] || continue
        header=${BASH_REMATCH[1]}
        target=${header%%/*}
        [ -n "${layer[$target]+x}" ] || continue
        [ "$target" = "$dir" ] && continue
        [ "$dir" = window ] && [ "$header" = plugin/PluginProcessor.h ] && continue
        if [ "${layer[$target]}" -ge "${layer[$dir]}" ]; then
            echo "$file:$line: $dir/ may not include $target/ ($header)"
            bad=1
        fi
    done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$dir" 2>/dev/null || true)
done

[ "$bad" -eq 0 ] && echo "Includes run downwards only."
exit "$bad"
