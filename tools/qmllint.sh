#!/bin/bash
# Runs qmllint over every .qml file of the Quorvel module, against the type
# descriptions the build generated for it, and fails on any warning: an
# unqualified name, a property or method that is not there, a type it cannot
# resolve, a required property left unset, a bad signal handler.
#
# Every category that judges a binding is set to "warning" here. The others
# keep Qt's defaults: "compiler" and "controls-sanity" stay off (whether the QML
# compiler could turn a binding into C++, and checks meant for Qt Quick
# Controls' own styles: neither is a fault), "multiple-attached-objects" stays
# off, and unused imports and multi-line strings are reported without failing.
#
# Usage: qmllint.sh QMLLINT MODULE_BUILD_DIR QT_QML_DIR MODULE_SOURCE_DIR
set -euo pipefail

qmllint=$1
module_build=$2
qt_qml=$3
module_source=$4

mapfile -t files < <(find "$module_source" -name '*.qml' | sort)
resources=()
for qrc in "$module_build"/.rcc/*.qrc; do resources+=(--resource "$qrc"); done

levels=()
for category in alias deferred-property-id deprecated import inheritance-cycle property required signal type \
    unqualified with; do
    levels+=("--$category" warning)
done

cd "$module_source"
exec "$qmllint" --bare -I "$module_build" -I "$qt_qml" "${resources[@]}" "${levels[@]}" "${files[@]}"
