#!/usr/bin/env bash
# The benchmark command: builds the Release benchmark configuration (preset
# bench) and runs the four Google Benchmark programs, then prints their
# tables:
#
#   1. the row copiers against memcpy of the same rows (snow_bench_copies),
#   2. DrawFlake against pixman and a per-byte blend (snow_bench_compositing),
#   3. RunFrame against the frames of before (RunFrame_previous: the same
#      kernels and copies without bands or coverage summary, the restore
#      marking by flake; RunFrame_scalar: scalar kernel, every rectangle
#      restored whole), RunFrame with its restores streamed through
#      gRowCopier as every copy once was (RunFrame_streaming_restores), a
#      naive whole-screen frame and the memory-bound floor; the cost per
#      flake from 100 to 100,000 flakes on both screens, with and without
#      regions, before and after; and the band heights (snow_bench_frame);
#   4. the previewer's time from a changed value to its picture, a replay
#      from line 1 to the frame on display, against the same replay with
#      every frame drawn and a plain headless run to that frame
#      (snow_bench_replay);
#   5. the previewer's peak memory for --check of 16 groups of 1,048,576
#      flakes against the filter's own flake arrays and the surfaces
#      (bench/peak_memory.sh),
#   6. the web page's drawn frame, change to picture and load time against
#      the native replay (web/bench/page_bench.mjs; when build/web and
#      build/native are there, SNOW_WEB_BENCH=0 leaves it out),
#   7. the same frames on the Windows module revi.vov under wine
#      (snow_wine_bench.exe of the win32 preset), against a reference module
#      when SNOW_WINE_BENCH_REFERENCE names one (e.g. a build of main).
#
#   scripts/bench.sh
#
# Takes about ten minutes. Each program's console output and JSON results
# go to <build dir>/bench-results/; the tables are printed and also written
# there as tables.txt.
#
# Environment:
#   SNOW_JOBS               parallel compile jobs (default 8)
#   SNOW_BENCH_BUILD_DIR    build directory (default build/bench, the preset's)
#   SNOW_BENCH_MIN_TIME     seconds per benchmark and repetition (default 0.1)
#   SNOW_BENCH_REPETITIONS  repetitions, run in random order so that a
#                           passing disturbance does not land on one
#                           benchmark only; the tables use the median and
#                           show the spread (default 5)
#   SNOW_BENCH_FILTER       regular expression of the benchmarks to run
#                           (default all), e.g. 'copy/' or 'frame/1920x1080/'
#   SNOW_MEMORY_BENCH       0 leaves the peak memory out (default 1)
#   SNOW_WINDOW_GAP_BENCH   0 leaves out the window's longest gaps during
#                           replays (under xvfb-run, scripted keys)
#   SNOW_WEB_BENCH          0 leaves the web page out (default 1)
#   SNOW_WINE_BENCH         0 leaves the wine benchmark out (default 1; it is
#                           also left out when mingw-w64 or wine is missing)
#   SNOW_WINE_BENCH_FRAMES  frames timed per case and repetition (default 15)
#   SNOW_WINE_BENCH_FILTER  text a case name must contain (default all)
#   SNOW_WINE_BENCH_REFERENCE  a second revi.vov to compare with
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
REPO_ROOT="$(pwd)"
JOBS="${SNOW_JOBS:-8}"
BUILD_DIR="${SNOW_BENCH_BUILD_DIR:-$REPO_ROOT/build/bench}"
MIN_TIME="${SNOW_BENCH_MIN_TIME:-0.1}"
REPETITIONS="${SNOW_BENCH_REPETITIONS:-5}"
FILTER="${SNOW_BENCH_FILTER:-.}"
PROGRAMS=(snow_bench_copies snow_bench_compositing snow_bench_frame snow_bench_replay)

banner() {
  printf '\n==== %s ====\n' "$*"
}

# The packages this configuration needs: the native build's (the tools
# are built too, for the previewer's replay benchmark) and the benchmarks'.
# shellcheck source=scripts/prerequisites.sh
source "$REPO_ROOT/scripts/prerequisites.sh"
REQUIRED_PACKAGES=("${SNOW_NATIVE_PACKAGES[@]}" libbenchmark-dev libpixman-1-dev)
missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for pkg in "${REQUIRED_PACKAGES[@]}"; do
    snow_package_installed "$pkg" || missing+=("$pkg")
  done
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "scripts/bench.sh: missing packages: ${missing[*]}" >&2
  echo "install them with: apt-get install -y ${missing[*]}" >&2
  exit 1
fi

banner "bench: configure and build (Release) in $BUILD_DIR"
# The tools are built for the previewer's replay benchmark.
cmake --preset bench -B "$BUILD_DIR" -DSNOW_BUILD_TOOLS=ON >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${PROGRAMS[@]}"
if [[ "${SNOW_MEMORY_BENCH:-1}" != 0 ]]; then
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target snow-preview revi snow_scenes
fi

RESULTS="$BUILD_DIR/bench-results"
mkdir -p "$RESULTS"
rm -f "$RESULTS"/*.json

for program in "${PROGRAMS[@]}"; do
  banner "bench: $program"
  log="$RESULTS/$program.txt"
  if ! "$BUILD_DIR/bin/$program" \
      --benchmark_filter="$FILTER" \
      --benchmark_min_time="$MIN_TIME" \
      --benchmark_repetitions="$REPETITIONS" \
      --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true \
      --benchmark_color=false \
      --benchmark_out="$RESULTS/$program.json" \
      --benchmark_out_format=json >"$log" 2>&1; then
    cat "$log" >&2
    echo "scripts/bench.sh: $program failed (output above, also in $log)" >&2
    exit 1
  fi
  echo "done; console output in $log"
done

banner "bench: results"
python3 "$REPO_ROOT/bench/report.py" "$RESULTS"/*.json | tee "$RESULTS/tables.txt"

if [[ "${SNOW_MEMORY_BENCH:-1}" != 0 ]]; then
  banner "bench: the previewer's peak memory"
  "$REPO_ROOT/bench/peak_memory.sh" "$BUILD_DIR" "$REPETITIONS" | tee "$RESULTS/peak-memory.txt"
fi

if [[ "${SNOW_WINDOW_GAP_BENCH:-1}" != 0 ]] && command -v xvfb-run >/dev/null 2>&1; then
  banner "bench: the window's longest gaps during replays (default scene from frame 28,000)"
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target snow-preview revi snow_scenes >/dev/null
  for _ in $(seq "$REPETITIONS"); do
    (cd "$BUILD_DIR" && SNOW_PREVIEW_FRAME_GAPS=1 timeout 120 xvfb-run -a ./bin/snow-preview scenes/default.scene \
      --from-frame 28000 --script-keys 1500:tab,2000:pageup,3000:r,5000:pageup,6000:r,8000:home,9000:q 2>&1 |
      grep 'during replays')
  done | tee "$RESULTS/window-gaps.txt"
fi

# ---------------------------------------------------------------------------
# The web page in headless Chromium against the native replay, when the
# native and web presets are built (SNOW_WEB_BENCH=0 leaves it out)
# ---------------------------------------------------------------------------
if [[ "${SNOW_WEB_BENCH:-1}" != 0 && -f "$REPO_ROOT/build/web/snow.wasm" && -x "$REPO_ROOT/build/native/bin/snow-preview" ]]; then
  banner "bench: the web page against the native replay"
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target snow_bench_replay >/dev/null
  node "$REPO_ROOT/web/bench/page_bench.mjs" --repetitions "$REPETITIONS" \
    --native-bench "$BUILD_DIR/bin/snow_bench_replay" | tee "$RESULTS/web-page.txt"
fi

# ---------------------------------------------------------------------------
# The Windows module under wine
# ---------------------------------------------------------------------------
if [[ "${SNOW_WINE_BENCH:-1}" == 0 ]]; then
  exit 0
fi
if ! command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
  echo "scripts/bench.sh: mingw-w64 or wine missing; the wine benchmark is left out" >&2
  exit 0
fi
WIN32_BUILD_DIR="$REPO_ROOT/build/win32"
banner "bench: revi.vov under wine (configure and build the win32 preset in $WIN32_BUILD_DIR)"
cmake --preset win32 >/dev/null
cmake --build "$WIN32_BUILD_DIR" --parallel "$JOBS" --target revi snow_wine_bench
wine_args=(--frames "${SNOW_WINE_BENCH_FRAMES:-15}" --repetitions "$REPETITIONS")
[[ -n "${SNOW_WINE_BENCH_FILTER:-}" ]] && wine_args+=(--filter "$SNOW_WINE_BENCH_FILTER")
wine_modules=("$WIN32_BUILD_DIR/bin/revi.vov")
[[ -n "${SNOW_WINE_BENCH_REFERENCE:-}" ]] && wine_modules+=("$SNOW_WINE_BENCH_REFERENCE")
"$REPO_ROOT/scripts/wine-run" "$WIN32_BUILD_DIR/bin/snow_wine_bench.exe" "${wine_args[@]}" "${wine_modules[@]}" |
  tr -d '\r' | tee "$RESULTS/wine-frames.txt"
