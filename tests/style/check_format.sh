#!/usr/bin/env bash
# Every C++ file that git knows is laid out as .clang-format says; names the files that are not.
set -uo pipefail
cd "$1" || exit 1
mapfile -t files < <(git ls-files '*.cpp' '*.h')
# One clang-format for all files: it names each file it would change in its warnings.
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1)
if [ $? -ne 0 ]; then
    printf 'Not formatted (run clang-format -i on them):\n' >&2
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    exit 1
fi
echo "${#files[@]} files formatted"
