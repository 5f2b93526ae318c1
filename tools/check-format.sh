#!/bin/bash
# Checks that every C++ source and header git tracks under src/, tests/ and
# bench/ is laid out as .clang-format says, and fails naming each file that is
# not. `tools/check-format.sh --fix` rewrites those files in place instead.
#
# Usage: check-format.sh [--fix] [CLANG_FORMAT]
set -euo pipefail

fix=0
if [ "${1:-}" = --fix ]; then
    fix=1
    shift
fi
clang_format=${1:-clang-format}

cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

if [ "$fix" = 1 ]; then
    exec "$clang_format" -i --style=file "${files[@]}"
fi

# One run over every file: starting clang-format costs more than formatting a file.
# Each place that drifts is reported as "FILE:LINE:COLUMN: warning: ...".
report=$("$clang_format" --style=file --dry-run "${files[@]}" 2>&1) || {
    echo "$report" >&2
    exit 1
}
mapfile -t drifting < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: .*clang-format-violations.*/\1/p' <<<"$report" | sort -u)
if [ ${#drifting[@]} -gt 0 ]; then
    echo "Not laid out as .clang-format says (tools/check-format.sh --fix rewrites them):" >&2
    printf '  %s\n' "${drifting[@]}" >&2
    exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
