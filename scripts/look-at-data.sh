#!/usr/bin/env bash
# Pictures of the generated data, to look at: every texture as PNG (and the
# surface textures tiled 2 x 2, to see that they repeat without a seam), and
# the room from several viewpoints by rays cast through its BSP tree.
# Writes into build/release/pictures/; run after the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/bin
data=build/release/data
out=build/release/pictures
mkdir -p "$out"
for t in floor synbr05 stone34 ufo; do
  "$bin/imgconv" --decompress "$data/Textures/$t.dds" "$out/$t.png"
done
for t in floorBump synbr01Bump stone34Bump Particle; do
  "$bin/imgconv" "$data/Textures/$t.png" "$out/$t.png"
done
if command -v montage > /dev/null; then
  for t in floor synbr05 stone34 floorBump synbr01Bump stone34Bump; do
    montage "$out/$t.png" "$out/$t.png" "$out/$t.png" "$out/$t.png" -tile 2x2 -geometry +0+0 "$out/${t}_tiled.png"
  done
fi
# name  x y z  wx wy: the camera's start, then round the hall.
views=(
  "start 430 -160 0 0 2.43"
  "hall 300 200 930 0.25 3.5"
  "fire -300 150 -100 0.35 -2.2"
  "aisle -780 -300 -900 0 0"
  "gallery -780 250 900 0 3.14159"
  "columns 820 -200 -930 0.1 -0.1"
  "back 0 -100 -880 0.1 0"
  "basin -400 -150 300 0.385 -0.707"
)
for v in "${views[@]}"; do
  set -- $v
  "$bin/roomview" "$data" "$out/view_$1.png" "$2" "$3" "$4" "$5" "$6" &
done
wait
echo "look-at-data: pictures in $out"
