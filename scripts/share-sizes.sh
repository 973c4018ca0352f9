#!/usr/bin/env bash
# The size and encoding time of a preview to share: FRAMES frames (default
# 1000) of a 1920 x 1080 scene with a sky gradient and three layers of
# snow, played headless by the built previewer into run.gif and, when the
# previewer can write video, run.mp4 (H.264) and run.webm (VP9).
#
#   scripts/share-sizes.sh [BUILD_DIR] [FRAMES]    (default build/native 1000)
#
# Each output is timed on its own run (wall clock, /usr/bin/time -f %e),
# after a run that writes nothing. SNOW_PREVIEW names another build of the
# previewer to measure instead (with this build's module).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/native}
frames=${2:-1000}
preview=${SNOW_PREVIEW:-$build/bin/snow-preview}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scene=$work/share.scene
{
  echo "screen 1920 1080"
  echo "archive \"$build/scenes/images\""
  echo "seed 5"
  # A night sky from deep blue to a pale horizon, a colour a row: more
  # colours than a GIF frame holds, as in a painted background.
  for ((y = 0; y < 1080; ++y)); do
    echo "fill 0 $y 1920 1 $((10 + y * 100 / 1080)) $((16 + y * 130 / 1080)) $((40 + y * 170 / 1080))"
  done
  cat <<'SCENE'
LoadFlakeImage "flake8" 0
LoadFlakeImage "flake16" 1
LoadFlakeImage "crystal24" 2
SetLayerClip 0 0 0 1920 1080
AddFlakeGroup 0 0 900 150
SetLayerClip 1 0 0 1920 1080
AddFlakeGroup 1 1 300 220
SetLayerClip 2 0 0 1920 1080
AddFlakeGroup 2 2 60 256
ShowLayers 0 1 1 1 2 1
StartSnow
SCENE
  echo "wait $frames frames"
} >"$scene"

run() {  # NAME OPTIONS...: times one run and lists what it wrote in $work/NAME
  local name=$1 out=$work/$1 seconds file
  shift
  mkdir -p "$out"
  seconds=$( { /usr/bin/time -f %e "$preview" "$scene" --plugin "$build/bin/revi.vov" --frames "$frames" "$@" \
    >/dev/null; } 2>&1 | tail -1)
  [[ $name == play ]] && printf '%-6s %-8s %11s        %7s s\n' play "(none)" "" "$seconds"
  for file in "$out"/run.*; do
    [[ -e $file ]] || continue
    printf '%-6s %-8s %11d bytes  %7s s\n' "$name" "$(basename "$file")" "$(stat -c %s "$file")" "$seconds"
  done
}
run play  # the run alone, writing nothing: the rest is the encoding
run gif --no-png --out "$work/gif"
if "$preview" --help | grep -q -- '--video'; then
  run mp4 --video "$work/mp4/run.mp4"
  run webm --video "$work/webm/run.webm"
fi
