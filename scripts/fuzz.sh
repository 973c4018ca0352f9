#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang with ASan and UBSan) and
# runs each of them for as long as one asks, all at the same time.
#
#   scripts/fuzz.sh [seconds-per-fuzzer]        (default 60)
#
# Each fuzzer starts from its seed corpus in fuzz/corpus/<target>/ (never
# written to) and keeps what it finds in <build>/fuzz-corpus/<target>/, so a
# later run goes on from there. A fault leaves its input in
# <build>/fuzz-artifacts/<target>/ and makes the script fail; copy the input
# into fuzz/corpus/<target>/ as regression-<what> once the fault is fixed.
# At the end the script prints, for each fuzzer, how many inputs it ran.
#
# Environment:
#   SNOW_FUZZ_BUILD_DIR  build folder (default build/fuzz, the preset's)
#   SNOW_FUZZ_WORKERS    processes per fuzzer (default 1); for one fuzzer,
#                        SNOW_FUZZ_WORKERS_<target>, e.g.
#                        SNOW_FUZZ_WORKERS_fuzz_image_records=3
#   SNOW_FUZZ_RUNS       inputs per process after which it stops, even
#                        before its time is up (default: no such limit);
#                        for one fuzzer, SNOW_FUZZ_RUNS_<target>
#   SNOW_FUZZ_TARGETS    which fuzzers (default: all three)
#   SNOW_JOBS            parallel compile jobs (default 8)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
REPO_ROOT="$(pwd)"
SECONDS_PER_FUZZER="${1:-60}"
BUILD_DIR="${SNOW_FUZZ_BUILD_DIR:-build/fuzz}"
[[ "$BUILD_DIR" = /* ]] || BUILD_DIR="$REPO_ROOT/$BUILD_DIR"
WORKERS="${SNOW_FUZZ_WORKERS:-1}"
JOBS="${SNOW_JOBS:-8}"
read -r -a TARGETS <<<"${SNOW_FUZZ_TARGETS:-fuzz_engine_events fuzz_image_records fuzz_scene_parser}"

if ! [[ "$SECONDS_PER_FUZZER" =~ ^[0-9]+$ ]] || [[ "$SECONDS_PER_FUZZER" -lt 1 ]]; then
  echo "usage: scripts/fuzz.sh [seconds-per-fuzzer]" >&2
  exit 2
fi

# Longest input per fuzzer; the same as in fuzz/CMakeLists.txt.
max_len() {
  case "$1" in
    fuzz_engine_events) echo 2048 ;;
    fuzz_image_records) echo 4096 ;;
    *) echo 8192 ;;
  esac
}

echo "==== fuzz: configure and build in $BUILD_DIR ===="
cmake --preset fuzz -B "$BUILD_DIR"
cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${TARGETS[@]}"

RUNS="${SNOW_FUZZ_RUNS:--1}"
echo "==== fuzz: ${SECONDS_PER_FUZZER} s each ===="
declare -A PIDS
for target in "${TARGETS[@]}"; do
  workers_variable="SNOW_FUZZ_WORKERS_$target"
  workers="${!workers_variable:-$WORKERS}"
  runs_variable="SNOW_FUZZ_RUNS_$target"
  runs="${!runs_variable:-$RUNS}"
  echo "$target with $workers process(es)"
  run_dir="$BUILD_DIR/fuzz-runs/$target"
  corpus="$BUILD_DIR/fuzz-corpus/$target"
  artifacts="$BUILD_DIR/fuzz-artifacts/$target"
  rm -rf "$run_dir"
  mkdir -p "$run_dir" "$corpus" "$artifacts"
  touch "$run_dir/started"
  (
    cd "$run_dir"
    # -jobs with -workers: every process runs for the whole time and they
    # share the corpus folder; each writes its log to fuzz-<n>.log here.
    "$BUILD_DIR/bin/$target" -jobs="$workers" -workers="$workers" -runs="$runs" \
      -max_total_time="$SECONDS_PER_FUZZER" -max_len="$(max_len "$target")" -timeout=30 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$REPO_ROOT/fuzz/corpus/$target" >"$run_dir/driver.log" 2>&1
  ) &
  PIDS[$target]=$!
done

status=0
declare -A RESULTS
for target in "${TARGETS[@]}"; do
  run_status=0
  wait "${PIDS[$target]}" || run_status=$?
  run_dir="$BUILD_DIR/fuzz-runs/$target"
  artifacts="$BUILD_DIR/fuzz-artifacts/$target"
  executed="$(cat "$run_dir"/fuzz-*.log 2>/dev/null |
    awk '/^stat::number_of_executed_units:/ { sum += $2 } END { print sum + 0 }')"
  found="$(find "$artifacts" -type f -newer "$run_dir/started" | wc -l)"
  if [[ $run_status -ne 0 || $found -ne 0 ]] || grep -q "ERROR: libFuzzer\|SUMMARY: .*Sanitizer" "$run_dir"/*.log; then
    RESULTS[$target]="$executed inputs, FAULT (exit $run_status; inputs in $artifacts; logs in $run_dir)"
    status=1
  else
    RESULTS[$target]="$executed inputs, no fault"
  fi
done

echo "==== fuzz: summary ===="
for target in "${TARGETS[@]}"; do
  printf '%s: %s\n' "$target" "${RESULTS[$target]}"
done
exit "$status"
