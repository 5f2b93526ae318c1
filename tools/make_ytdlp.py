#!/usr/bin/env python3
"""Builds the single-file yt-dlp executable from an installed yt_dlp package.

The result is the engine's usual single-file form: a shebang line followed by
a zip archive of the `yt_dlp` package and a top-level `__main__.py`. The
shebang names Debian's interpreter, the one the package and its optional
modules (Cryptodome, brotli, mutagen, websockets) were installed for, not the
first python3 on PATH.
Each module is stored with an unchecked-hash bytecode file beside it so the
interpreter can skip compiling at every start. Entry times are fixed, so the
same package always gives the same bytes.

usage: make_ytdlp.py OUTPUT [PACKAGE_DIR]
"""
import importlib.util
import os
import py_compile
import stat
import sys
import tempfile
import zipfile

FIXED_TIME = (2020, 1, 1, 0, 0, 0)
INTERPRETER = b"/usr/bin/python3"
MAIN = b"import sys\nimport yt_dlp\n\nif __name__ == '__main__':\n    sys.exit(yt_dlp.main())\n"


def package_dir():
    if len(sys.argv) > 2:
        return sys.argv[2]
    for candidate in ("/usr/lib/python3/dist-packages/yt_dlp",):
        if os.path.isdir(candidate):
            return candidate
    spec = importlib.util.find_spec("yt_dlp")
    if spec is None or not spec.submodule_search_locations:
        sys.exit("make_ytdlp: the yt_dlp package is not installed")
    return list(spec.submodule_search_locations)[0]


def add(zf, name, data):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (stat.S_IFREG | 0o644) << 16
    zf.writestr(info, data)


def main():
    out = sys.argv[1]
    src = package_dir()
    files = []
    for root, dirs, names in os.walk(src):
        dirs[:] = sorted(d for d in dirs if d not in ("__pycache__", "__pyinstaller"))
        for n in sorted(names):
            if n.endswith(".py"):
                files.append(os.path.join(root, n))
    tmp_out = out + ".tmp"
    with tempfile.TemporaryDirectory() as scratch, zipfile.ZipFile(tmp_out, "w") as zf:
        add(zf, "__main__.py", MAIN)
        for path in files:
            rel = "yt_dlp/" + os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, "rb") as fh:
                add(zf, rel, fh.read())
            pyc = os.path.join(scratch, "m.pyc")
            try:
                py_compile.compile(path, cfile=pyc, dfile=rel, doraise=True,
                                   invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH)
            except py_compile.PyCompileError:
                continue  # the source alone still works
            with open(pyc, "rb") as fh:
                add(zf, rel + "c", fh.read())
    with open(tmp_out, "rb") as fh:
        archive = fh.read()
    os.remove(tmp_out)
    with open(out + ".new", "wb") as fh:
        fh.write(b"#!" + INTERPRETER + b"\n")
        fh.write(archive)
    os.chmod(out + ".new", 0o755)
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main()
