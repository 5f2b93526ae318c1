#!/bin/sh
# Fills the tool folder with yt-dlp, ffmpeg and ffprobe and writes SHA256SUMS
# over exactly what was staged.
# usage: stage-tools.sh TOOL_DIR PYTHON
set -eu
dir=$1
python=${2:-/usr/bin/python3}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
"$python" "$here/make_ytdlp.py" "$dir/yt-dlp"
for tool in ffmpeg ffprobe; do
    src=$(command -v "$tool") || { echo "stage-tools: $tool is not installed" >&2; exit 1; }
    src=$(readlink -f "$src")
    if ! cmp -s "$src" "$dir/$tool"; then
        cp "$src" "$dir/$tool.new"
        chmod 755 "$dir/$tool.new"
        mv -f "$dir/$tool.new" "$dir/$tool"
    fi
done
(cd "$dir" && sha256sum yt-dlp ffmpeg ffprobe > SHA256SUMS.new && mv -f SHA256SUMS.new SHA256SUMS)
