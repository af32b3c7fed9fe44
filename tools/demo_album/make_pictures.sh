#!/usr/bin/env bash
# Draws the demo album's pictures (ImageMagick, our own drawings, no photo of
# anyone): a piano room, a teacher's portrait, a teaching certificate and a
# group lesson's poster. Run once by hand when a picture is to change; the
# pictures are kept in the repository beside this script, and scripts/demo.sh
# puts them into the demo's photo album (scripts/demo_album.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=$(fc-match -f '%{file}' 'Noto Sans CJK SC')
quality=(-strip -quality 82 -sampling-factor 4:2:0)

# 1. A piano room: wall, floor, window, an upright piano and a stool.
convert -size 640x480 gradient:'#f4efe6-#e3d7c3' \
  -fill '#b98b5e' -draw 'rectangle 0,340 640,480' \
  -fill '#a57a50' -draw 'line 0,380 640,380 line 0,425 640,425' \
  -fill '#cfe6f5' -stroke '#ffffff' -strokewidth 8 -draw 'rectangle 400,60 590,230' \
  -stroke '#ffffff' -strokewidth 6 -draw 'line 495,60 495,230 line 400,145 590,145' -stroke none \
  -fill '#2b2424' -draw 'rectangle 90,150 330,350' \
  -fill '#3a3030' -draw 'rectangle 80,240 340,262' \
  -fill '#fafafa' -draw 'rectangle 92,262 328,292' \
  -fill '#1a1a1a' -draw 'rectangle 106,262 112,282 rectangle 124,262 130,282 rectangle 154,262 160,282 rectangle 172,262 178,282 rectangle 190,262 196,282 rectangle 220,262 226,282 rectangle 238,262 244,282 rectangle 268,262 274,282 rectangle 286,262 292,282 rectangle 304,262 310,282' \
  -fill '#d8b35a' -draw 'rectangle 190,190 230,200' \
  -fill '#5b3b2a' -draw 'rectangle 170,372 260,388 rectangle 178,388 188,440 rectangle 242,388 252,440' \
  -font "$font" -pointsize 30 -fill '#6b4f36' -annotate +400+300 '钢琴房 A' \
  "${quality[@]}" "$here/album-1-piano-room.jpg"

# 2. A teacher's portrait: a drawn figure before a soft background.
convert -size 480x480 radial-gradient:'#dff1ea-#9fd3bf' \
  -fill '#2f6f5e' -draw 'ellipse 240,470 170,150 180,360' \
  -fill '#f1c9a5' -draw 'rectangle 218,290 262,330' \
  -fill '#f6d5b5' -draw 'ellipse 240,215 78,95 0,360' \
  -fill '#3b2a22' -draw 'ellipse 240,150 86,50 180,360' \
  -fill '#3b2a22' -draw 'ellipse 210,215 7,9 0,360 ellipse 270,215 7,9 0,360' \
  -stroke '#b5655a' -strokewidth 5 -fill none -draw 'arc 215,240 265,275 20,160' -stroke none \
  -fill '#ffffff' -draw 'polygon 205,330 240,380 275,330' \
  "${quality[@]}" "$here/album-2-teacher.jpg"

# 3. A teaching certificate: a framed page with a seal.
convert -size 640x480 xc:'#f7f1e1' \
  -fill none -stroke '#b3342b' -strokewidth 10 -draw 'rectangle 20,20 620,460' \
  -stroke '#d9a441' -strokewidth 3 -draw 'rectangle 38,38 602,442' -stroke none \
  -font "$font" -fill '#8c231c' -pointsize 48 -gravity north -annotate +0+70 '教师资格证书' \
  -fill '#4a3b2c' -pointsize 24 -annotate +0+160 '示例证书 · 仅供演示' \
  -fill '#7a6a58' -draw 'rectangle 110,230 530,234 rectangle 110,280 530,284 rectangle 110,330 420,334' \
  -gravity none -fill '#c8382e' -draw 'circle 500,370 500,420' \
  -fill '#f7f1e1' -pointsize 26 -annotate +470+382 '认证' \
  "${quality[@]}" "$here/album-3-certificate.jpg"

# 4. A group lesson's poster: notes over a stave.
convert -size 640x480 gradient:'#2e5c8a-#5fa3c8' \
  -stroke '#ffffff' -strokewidth 3 -draw 'line 60,150 580,150 line 60,175 580,175 line 60,200 580,200 line 60,225 580,225 line 60,250 580,250' -stroke none \
  -fill '#ffffff' -draw 'ellipse 140,238 18,13 0,360 ellipse 250,213 18,13 0,360 ellipse 360,188 18,13 0,360 ellipse 470,163 18,13 0,360' \
  -fill '#ffffff' -draw 'rectangle 155,140 160,238 rectangle 265,115 270,213 rectangle 375,90 380,188 rectangle 485,65 490,163' \
  -font "$font" -fill '#ffffff' -pointsize 44 -gravity south -annotate +0+110 '周末钢琴小组课' \
  -pointsize 24 -annotate +0+70 '四人一组 · 循序渐进' \
  "${quality[@]}" "$here/album-4-group-lesson.jpg"
