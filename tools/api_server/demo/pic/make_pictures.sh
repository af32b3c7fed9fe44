#!/usr/bin/env bash
# Draws the demo pictures the demo replies point at ({{base}}pic/<name>): plain
# colour cards with a caption, made with ffmpeg. The stand-in serves a picture
# from pic/<name>/default.json. Run again after adding a picture to the list.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=$(fc-match -f '%{file}' 'Noto Sans CJK SC' 2>/dev/null || true)

# name  size  colour  caption
pictures=(
  "course_1024_320X240_0_0_0.jpg   320x240 0x1eb482 少儿钢琴启蒙"
  "course_1024_b_320X240_0_0_0.jpg 320x240 0x178f68 钢琴课堂"
  "course_1025_320X240_0_0_0.jpg   320x240 0x3c7dd9 成人声乐入门"
  "course_1026_320X240_0_0_0.jpg   320x240 0xc8763a 古筝进阶"
  "teacher_501_a_320X240_0_0_0.jpg 320x240 0x6a5acd 李晓明·授课"
  "teacher_501_b_320X240_0_0_0.jpg 320x240 0x8a6fd6 李晓明·演出"
  "mien_88_320X240_0_0_0.jpg       320x240 0x4b8bbe 教师风采"
  "avatar_501_300X300_0_0_0.jpg    300x300 0x2f9e8f 李"
  "avatar_501_350X350_0_0_0.jpg    350x350 0x2f9e8f 李"
  "avatar_733_350X350_0_0_0.jpg    350x350 0xd0668a 赵"
  "special_31.jpg                  750x300 0xe05a47 暑期钢琴专题"
  "teacher_special_12.jpg          750x300 0x5b6ee1 名师推荐"
)

for entry in "${pictures[@]}"; do
  read -r name size colour caption <<<"$entry"
  w=${size%x*}
  h=${size#*x}
  fs=$(( (w < h ? w : h) / 6 ))
  [ "${#caption}" -le 1 ] && fs=$(( h / 2 ))
  filter="drawbox=x=0:y=ih*3/4:w=iw:h=ih/4:color=white@0.25:t=fill"
  if [ -n "$font" ]; then
    filter="$filter,drawtext=fontfile=$font:text=$caption:fontcolor=white:fontsize=$fs:x=(w-text_w)/2:y=(h-text_h)/2"
  fi
  mkdir -p "$here/$name"
  ffmpeg -loglevel error -y -f lavfi -i "color=c=$colour:s=$size" -vf "$filter" \
    -frames:v 1 -q:v 5 -f image2 -c:v mjpeg "$here/$name/default.json"
done
