#!/usr/bin/env bash
# The main job: builds the native preset and runs the snow headless through
# the emulated engine.
#
#   scripts/main-job.sh [PREVIEW-ARGS...]
#
# 1. The module smoke: build/native/bin/revi.vov is loaded by file name into
#    the emulated engine, created, given bad commands and deleted.
# 2. The previewer, once the native preset builds it (snow-preview): it plays
#    the bundled default scene headless and writes its frames and animation
#    to build/native/main-job/. PREVIEW-ARGS, if given, replace those
#    defaults (see snow-preview --help).
# TODO(previewer): settle what the main job shows of the default scene.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=build/native
JOBS="${SNOW_JOBS:-8}"

cmake --preset native
cmake --build --preset native --parallel "$JOBS"

MODULE="$BUILD_DIR/bin/revi.vov"
SMOKE_HOST="$BUILD_DIR/bin/native_host"
PREVIEW="$BUILD_DIR/bin/snow-preview"

if [[ ! -x "$SMOKE_HOST" ]]; then
  echo "main-job: $SMOKE_HOST was not built (is SNOW_BUILD_TESTS on?)" >&2
  exit 1
fi
echo "main-job: module smoke through the emulated engine"
"$SMOKE_HOST" "$MODULE"

if [[ ! -x "$PREVIEW" ]]; then
  echo "main-job: no previewer built yet; the headless smoke ran and passed"
  exit 0
fi

if [[ $# -eq 0 ]]; then
  set -- --out "$BUILD_DIR/main-job" --strict
fi
echo "main-job: snow-preview $*"
"$PREVIEW" "$@"
