#!/usr/bin/env bash
# Writes the seed corpus of the container parser fuzz target into corpus/: tiny
# streams made by ffmpeg from its test sources (4 pictures of 64 x 48, a tenth
# of a second of a tone), each behind the mode byte that picks its format
# (low 4 bits: the index in ContainersFuzz.cpp's table; high bits: piece size),
# plus cut and flipped variants.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="-f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.16 -frames:v 4 -pix_fmt yuv420p"
x264="-c:v libx264 -preset ultrafast -g 2 -bf 0"
make() {  # name mode ffmpeg-output-options
  ffmpeg -hide_banner -loglevel error -y $src $3 "$work/$1"
  { printf "\\x$2"; cat "$work/$1"; } >"$here/corpus/$1"
}
mkdir -p "$here/corpus"
make ps 00 "$x264 -c:a mp2 -f vob"
make ts 31 "$x264 -c:a aac -f mpegts"
make avi 02 "$x264 -c:a pcm_alaw -f avi"
make wav 53 "-vn -c:a pcm_s16le -f wav"
make flv 24 "$x264 -c:a aac -f flv"
make h264 45 "$x264 -an -f h264"
make hevc 06 "-c:v libx265 -preset ultrafast -x265-params log-level=none -an -f hevc"
make m2v 17 "-c:v mpeg2video -an -f mpeg2video"
make rm 08 "-c:v rv10 -c:a ac3 -f rm"
# The stream analyzer's target gets some of them raw (mode bit 7), so that
# detection picks their parsers.
for name in ps ts flv avi; do
  { printf "\\x85"; tail -c +2 "$here/corpus/$name"; } >"$here/../play_stream_analyzer/corpus/container_$name"
done
# Damage: the transport stream cut in its middle, the AVI with its header's
# lengths flipped.
python3 - "$here/corpus" <<'PY'
import sys, os
d = sys.argv[1]
ts = open(os.path.join(d, "ts"), "rb").read()
open(os.path.join(d, "ts_cut"), "wb").write(ts[:len(ts) // 3] + ts[len(ts) // 2:])
avi = bytearray(open(os.path.join(d, "avi"), "rb").read())
for i in range(25, 65):
    avi[i] ^= 0x5A
open(os.path.join(d, "avi_flipped_header"), "wb").write(bytes(avi))
PY
