#!/usr/bin/env python3
"""Checks the walls between the folders of the QML module (src/ui).

Every folder shares one include path and one QML module, so the build alone
would let a screen reach into another. This check fails on any such reach:

- the design system (design/) uses only itself;
- the shared folder (common/) uses the design system and itself;
- a screen folder uses the design system, the shared folder and itself;
- the shell (shell/) hosts the screens and may use every folder.

The logic layers below (src/core .. src/app) are open to all of them; their own
wrong-way includes already fail to build.

A use is a C++ `#include "Header.h"` of a header that lies in another folder,
a QML type whose file or C++ class lies in another folder (types the module
only names for the layers below, with QML_FOREIGN, belong to those layers),
a relative QML directory import, or a path to another folder's QML file
("queue/QueueView.qml", "qrc:/qt/qml/Quorvel/queue/...").

Usage: check_ui_walls.py UI_SOURCE_DIR
Prints one line per wrong use and exits with 1 when there is any.
"""

import os
import re
import sys

SCREENS = ("newdownload", "queue", "library", "channels", "settings", "tray")
ALLOWED = {"design": {"design"}, "common": {"design", "common"}, "shell": {"design", "common", "shell", *SCREENS}}
ALLOWED.update({screen: {"design", "common", screen} for screen in SCREENS})

# C++ quotes strings and characters (a quote after a digit separates digits:
# 33'554'432); QML's JavaScript quotes strings three ways.
CPP_QUOTES = "\"'"
QML_QUOTES = "\"'`"
SOURCE_SUFFIXES = (".h", ".cpp", ".qml")
QML_MACRO = re.compile(r"\bQML_(ELEMENT|NAMED_ELEMENT|SINGLETON|ANONYMOUS|UNCREATABLE|VALUE_TYPE|FOREIGN)\b")
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{")


def split_code(text, quotes):
    """Returns the text without comments and string literals, and the literals."""
    code, strings = [], []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c in quotes and not (c == "'" and quotes == CPP_QUOTES and i > 0 and text[i - 1].isdigit()):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            strings.append(text[i + 1 : j])
            code.append(c + c)
            i = j + 1
        else:
            code.append(c)
            i += 1
    return "".join(code), strings


def folder_of(ui_dir, path):
    return os.path.relpath(path, ui_dir).split(os.sep)[0]


def sources(ui_dir):
    for directory, _, names in os.walk(ui_dir):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES) and directory != ui_dir:
                yield os.path.join(directory, name)


def qml_types_of_header(code):
    """The QML names a header registers, without the ones it names for the layers below."""
    heads = list(CLASS_HEAD.finditer(code))
    names = []
    for index, head in enumerate(heads):
        body = code[head.end() : heads[index + 1].start() if index + 1 < len(heads) else len(code)]
        macros = {m.group(1) for m in QML_MACRO.finditer(body)}
        if not macros or "FOREIGN" in macros:
            continue
        named = re.search(r"\bQML_NAMED_ELEMENT\s*\(\s*(\w+)\s*\)", body)
        names.append(named.group(1) if named else head.group(1))
    return names


def main(ui_dir):
    ui_dir = os.path.abspath(ui_dir)
    files = list(sources(ui_dir))
    folders = sorted({folder_of(ui_dir, path) for path in files})
    problems = []

    parsed, headers, qml_types = {}, {}, {}
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        quotes = QML_QUOTES if path.endswith(".qml") else CPP_QUOTES
        code, strings = split_code(text, quotes)
        folder = folder_of(ui_dir, path)
        parsed[path] = (text, code, strings)
        name = os.path.basename(path)
        if name.endswith(".qml"):
            qml_types[name[: -len(".qml")]] = folder
        elif name.endswith(".h"):
            headers[name] = folder
            for type_name in qml_types_of_header(code):
                qml_types[type_name] = folder

    path_use = re.compile(r"(?:^|[/:])(" + "|".join(map(re.escape, folders)) + r")/[\w.-]+\.qml\b")

    for path in files:
        text, code, strings = parsed[path]
        folder = folder_of(ui_dir, path)
        where = os.path.relpath(path, os.path.dirname(ui_dir))
        if folder not in ALLOWED:
            problems.append(f"{where}: {folder}/ is a folder with no rule here; give it one in "
                            f"{os.path.basename(__file__)}")
            continue
        allowed = ALLOWED[folder]
        uses = []
        if path.endswith(".qml"):
            for word in sorted(set(re.findall(r"\b[A-Z]\w*\b", code))):
                if word in qml_types:
                    uses.append((qml_types[word], f"the QML type {word}"))
            for imported in re.findall(r"^\s*import\s+\"([^\"]+)\"", text, re.M):
                target = os.path.normpath(os.path.join(os.path.dirname(path), imported))
                if target.startswith(ui_dir + os.sep):
                    uses.append((folder_of(ui_dir, target), f'import "{imported}"'))
        else:
            for included in re.findall(r"^\s*#\s*include\s+\"([^\"]+)\"", text, re.M):
                name = os.path.basename(included)
                if name in headers:
                    uses.append((headers[name], f'#include "{included}"'))
        for literal in strings:
            for match in path_use.finditer(literal):
                uses.append((match.group(1), f'"{literal}"'))
        for target, what in uses:
            if target not in allowed:
                problems.append(f"{where}: {what} reaches into {target}/, which {folder}/ may not use "
                                f"(it may use {', '.join(sorted(allowed))} and the logic layers)")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
