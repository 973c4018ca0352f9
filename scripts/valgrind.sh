#!/usr/bin/env bash
# Runs the end-to-end scene and the soak under valgrind's memcheck, on the
# native Release build (no sanitizers: valgrind and they do not mix). Fails
# on any memcheck error or leak.
#
#   scripts/valgrind.sh
#
# Environment:
#   SNOW_VALGRIND_BUILD_DIR  build folder (default build/native, the preset's)
#   SNOW_SOAK_FRAMES         frames of the soak (its default otherwise)
#   SNOW_JOBS                parallel compile jobs (default 8)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
REPO_ROOT="$(pwd)"
BUILD_DIR="${SNOW_VALGRIND_BUILD_DIR:-build/native}"
[[ "$BUILD_DIR" = /* ]] || BUILD_DIR="$REPO_ROOT/$BUILD_DIR"
JOBS="${SNOW_JOBS:-8}"

if ! command -v valgrind >/dev/null 2>&1; then
  echo "scripts/valgrind.sh: valgrind is not installed (apt-get install valgrind)" >&2
  exit 1
fi

echo "==== valgrind: build snow_tests in $BUILD_DIR ===="
cmake --preset native -B "$BUILD_DIR"
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target snow_tests

echo "==== valgrind: memcheck of SceneEndToEnd* and Soak* ===="
valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  "$BUILD_DIR/bin/snow_tests" --gtest_filter='SceneEndToEnd*:Soak*' --gtest_color=no
echo "scripts/valgrind.sh: no memcheck error, no leak"
