#!/bin/bash
# Checks that every C++ source and header git tracks is laid out as .clang-format
# says, and fails naming each file that is not. `tools/check-format.sh --fix`
# rewrites those files in place instead (commit the result).
#
# Usage: check-format.sh [--fix] [CLANG_FORMAT]
# CLANG_FORMAT defaults to clang-format-14 (Debian 12's, which CI uses), else
# clang-format; other versions lay some constructs out otherwise.
set -euo pipefail

fix=0
if [ "${1:-}" = --fix ]; then
    fix=1
    shift
fi
clang_format=${1:-}
if [ -z "$clang_format" ]; then
    clang_format=$(command -v clang-format-14 || command -v clang-format || true)
fi
if [ -z "$clang_format" ] || ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "clang-format is missing (tools/setup.sh installs it)" >&2
    exit 1
fi

cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Tracked files only, wherever they are: build folders and generated code stay out,
# and a file another branch adds is checked as soon as it is merged.
tracked=$(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ -z "$tracked" ]; then
    echo "git names no C++ files here: the check needs a git checkout" >&2
    exit 1
fi
mapfile -t files <<<"$tracked"

if [ "$fix" = 1 ]; then
    exec "$clang_format" -i --style=file "${files[@]}"
fi

# One run over every file: starting clang-format costs more than formatting a
# file. --Werror makes any drift fail even if its messages read otherwise.
if report=$("$clang_format" --style=file --dry-run --Werror "${files[@]}" 2>&1); then
    echo "${#files[@]} files laid out as .clang-format says"
    exit 0
fi
# Each place that drifts is reported as "FILE:LINE:COLUMN: error: ...".
mapfile -t drifting < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: [a-z]*: .*clang-format-violations.*/\1/p' <<<"$report" | sort -u)
if [ ${#drifting[@]} -eq 0 ]; then
    echo "$report" >&2
    exit 1
fi
echo "Not laid out as .clang-format says; tools/check-format.sh --fix rewrites them:" >&2
printf '  %s\n' "${drifting[@]}" >&2
exit 1
