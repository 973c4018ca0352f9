#!/usr/bin/env bash
# The main job: builds what is needed and shows the bundled default scene's
# snow, played by the real module (build/native/bin/revi.vov) in the
# emulated engine.
#
#   scripts/main-job.sh [PREVIEW-ARGS...]
#
# Where there is a display ($DISPLAY set), the live window opens (keys:
# space pause, n step, r reload, s screenshot, q quit). Where there is none,
# the scene runs headless with --strict: its frames (PNG) and the animation
# (run.gif) land in build/native/main-job/, replacing those of the last run.
# PREVIEW-ARGS, if given, replace these defaults (see snow-preview --help and
# docs/scene-format.md).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=scripts/prerequisites.sh
source scripts/prerequisites.sh
ensure_packages "${SNOW_NATIVE_PACKAGES[@]}"

BUILD_DIR=build/native
JOBS="${SNOW_JOBS:-8}"
cmake --preset native
cmake --build --preset native --parallel "$JOBS" --target revi snow-preview snow-pack

PREVIEW="$BUILD_DIR/bin/snow-preview"
SCENE="$BUILD_DIR/scenes/default.scene"
if [[ $# -eq 0 ]]; then
  if [[ -n "${DISPLAY:-}" ]]; then
    set -- "$SCENE"
  else
    set -- "$SCENE" --out "$BUILD_DIR/main-job" --overwrite --strict
  fi
fi
echo "main-job: snow-preview $*"
"$PREVIEW" "$@"
if [[ -z "${DISPLAY:-}" && -f "$BUILD_DIR/main-job/run.gif" ]]; then
  echo "main-job: frames and animation in $BUILD_DIR/main-job/ (run.gif)"
fi
