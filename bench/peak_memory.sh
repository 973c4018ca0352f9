#!/usr/bin/env bash
# The previewer's peak memory for `snow-preview --check` of the largest
# scene the filter allows on one layer: 16 groups of 1,048,576 flakes,
# against what the filter itself must hold for it, its flake arrays (the
# flake record's size, as plugin/layout_checks.cpp pins it, times the
# flakes) and the engine's surfaces (the screen, the overlay, the display,
# 24 bits a pixel with rows padded to 4 bytes, and the coverage map of one
# 32-bit word a pixel). The maximum resident set size comes from GNU time.
#
#   bench/peak_memory.sh BUILD_DIR [RUNS]
#
# Each run is one process; the table gives the median and the spread of
# RUNS runs (default 3).
set -euo pipefail

BUILD_DIR="$(cd "$1" && pwd)"
RUNS="${2:-3}"
REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PREVIEW="$BUILD_DIR/bin/snow-preview"
IMAGES="$BUILD_DIR/scenes/images"
GROUP_COUNT=16
FLAKES_PER_GROUP=1048576
WIDTH=640
HEIGHT=480

if [[ ! -x /usr/bin/time ]]; then
  echo "bench/peak_memory.sh: /usr/bin/time (GNU time) is missing; apt-get install -y time" >&2
  exit 1
fi
FLAKE_BYTES="$(sed -n 's/^static_assert(sizeof(Flake) == \([0-9]*\),.*/\1/p' "$REPO_ROOT/plugin/layout_checks.cpp")"
if [[ -z "$FLAKE_BYTES" ]]; then
  echo "bench/peak_memory.sh: cannot find the flake record's size in plugin/layout_checks.cpp" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
{
  echo "screen $WIDTH $HEIGHT"
  echo "archive \"$IMAGES\""
  echo 'LoadFlakeImage "flake8" 0'
  echo "SetLayerClip 0 0 0 $WIDTH $HEIGHT"
  for ((g = 0; g < GROUP_COUNT; ++g)); do echo "AddFlakeGroup 0 0 $FLAKES_PER_GROUP 200"; done
  echo 'ShowLayers 0 1'
  echo 'StartSnow'
  echo 'wait 2 frames'
} >"$work/largest.scene"

peaks=()
seconds=()
for ((run = 0; run < RUNS; ++run)); do
  /usr/bin/time -f '%M %e' -o "$work/time" "$PREVIEW" --check "$work/largest.scene" >"$work/out" 2>&1
  if ! grep -q 'every command succeeds' "$work/out"; then
    cat "$work/out" >&2
    echo "bench/peak_memory.sh: the check of the largest scene did not pass" >&2
    exit 1
  fi
  read -r kib elapsed <"$work/time"
  peaks+=("$kib")
  seconds+=("$elapsed")
done

python3 - "$FLAKE_BYTES" "$GROUP_COUNT" "$FLAKES_PER_GROUP" "$WIDTH" "$HEIGHT" "${peaks[*]}" "${seconds[*]}" <<'PY'
import statistics, sys
flake_bytes, groups, per_group, width, height = map(int, sys.argv[1:6])
peaks = [int(k) * 1024 for k in sys.argv[6].split()]
seconds = [float(s) for s in sys.argv[7].split()]
flakes = flake_bytes * groups * per_group
pitch = (width * 3 + 3) & ~3
surfaces = 3 * pitch * height + 4 * width * height
mib = 1024 * 1024
peak = statistics.median(peaks)
print(f"snow-preview --check, {groups} groups of {per_group:,} flakes on one layer, {width}x{height}, "
      f"{len(peaks)} runs")
print(f"  flake arrays ({flake_bytes}-byte records)   {flakes / mib:9.1f} MiB")
print(f"  + surfaces and coverage map        {(flakes + surfaces) / mib:9.1f} MiB")
print(f"  peak resident, median              {peak / mib:9.1f} MiB  (spread {min(peaks) / mib:.1f} to "
      f"{max(peaks) / mib:.1f})")
print(f"  peak / (flake arrays + surfaces)   {peak / (flakes + surfaces):9.2f}  (goal: at most 1.50)")
print(f"  wall time, median                  {statistics.median(seconds):9.1f} s  (spread {min(seconds):.1f} to "
      f"{max(seconds):.1f})")
PY
