#!/usr/bin/env bash
# Every C++ file that git knows is laid out as .clang-format says; names the files that are not.
set -uo pipefail
cd "$1" || exit 1
files=$(git ls-files '*.cpp' '*.h')
bad=()
for file in $files; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
    printf 'Not formatted (run clang-format -i on them):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "$(echo "$files" | wc -w) files formatted"
