#!/bin/bash
# Compiler launcher for the include check: runs the compile command it is given
# for the syntax only, then leaves the empty object file that the build expects.
set -euo pipefail
command=()
object=
while [ $# -gt 0 ]; do
    if [ "$1" = -o ]; then
        object=$2
        shift 2
    else
        command+=("$1")
        shift
    fi
done
"${command[@]}" -fsyntax-only
if [ -n "$object" ]; then
    : >"$object"
fi
