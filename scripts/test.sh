#!/usr/bin/env bash
# The test command: builds and tests everything.
#
#   scripts/test.sh
#
# 1. Makes sure the machine has what the builds need. Run as root, it
#    installs whatever is missing with apt-get (and does nothing when all is
#    there); otherwise it prints what to install and stops.
# 2. For each of the presets native, asan (AddressSanitizer and
#    UndefinedBehaviorSanitizer), win32 (cross-built with mingw-w64, tests
#    under wine) and web (the page, built with Emscripten; its CTest drives
#    headless Chromium and compares with the native build's frames, so it
#    runs after native): configure, build, run CTest. It stops at the first failure
#    with a non-zero exit status. Then the fuzz preset: each fuzzer once
#    over its seed corpus, then each for a minute (SNOW_FUZZ_SECONDS).
# 3. Prints a summary with each preset's CTest result line, and last the
#    CTest totals as "tests: N passed, M failed".
#
# Environment: SNOW_JOBS (default: the number of processors) caps parallel compile and test jobs;
# SNOW_PRESETS (default "native asan win32 web") picks the presets to run.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
REPO_ROOT="$(pwd)"
JOBS="${SNOW_JOBS:-$(nproc)}"
read -r -a PRESETS <<<"${SNOW_PRESETS:-native asan win32 web}"

SUMMARY=()
PASSED_TOTAL=0
FAILED_TOTAL=0

banner() {
  printf '\n==== %s ====\n' "$*"
}

finish() {
  local status=$1
  banner "summary"
  local line
  for line in "${SUMMARY[@]}"; do
    printf '%s\n' "$line"
  done
  if [[ $status -eq 0 ]]; then
    printf 'scripts/test.sh: all steps passed\n'
  else
    printf 'scripts/test.sh: FAILED (exit %d)\n' "$status"
  fi
  # CTest totals over every preset that ran.
  printf 'tests: %d passed, %d failed\n' "$PASSED_TOTAL" "$FAILED_TOTAL"
  exit "$status"
}

# ---------------------------------------------------------------------------
# Prerequisites
# ---------------------------------------------------------------------------

# shellcheck source=scripts/prerequisites.sh
source "$REPO_ROOT/scripts/prerequisites.sh"

# Debian packages the builds and tests need beyond the native build's:
# wine32 is the i386 package that runs the cross-built 32-bit programs.
REQUIRED_PACKAGES=(
  "${SNOW_NATIVE_PACKAGES[@]}"
  libbenchmark-dev libpixman-1-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386
  clang libclang-rt-14-dev
  xvfb xauth xdotool valgrind
  emscripten chromium nodejs
)
# npm comes with some builds of Node.js and is a package of its own in
# Debian's.
command -v npm >/dev/null 2>&1 || REQUIRED_PACKAGES+=(npm)

ensure_prerequisites() {
  banner "prerequisites"
  if ensure_packages "${REQUIRED_PACKAGES[@]}"; then
    SUMMARY+=("prerequisites: present")
    return 0
  fi
  SUMMARY+=("prerequisites: missing (see above)")
  return 1
}

# The page's npm packages (its codecs, the bundler and the browser driver),
# exactly as web/package-lock.json pins them.
ensure_web_packages() {
  banner "web: npm ci"
  if (cd "$REPO_ROOT/web" && npm ci --no-audit --no-fund); then
    return 0
  fi
  SUMMARY+=("web: npm ci FAILED")
  return 1
}

# ---------------------------------------------------------------------------
# Configure, build and test one preset
# ---------------------------------------------------------------------------

# Functions called on the left of || run without errexit, so every step
# checks its own status.

run_preset() {
  local preset=$1
  local log="$REPO_ROOT/build/$preset/ctest.log"

  banner "$preset: configure"
  if ! cmake --preset "$preset"; then
    SUMMARY+=("$preset: configure FAILED")
    return 1
  fi

  banner "$preset: build"
  if ! cmake --build --preset "$preset" --parallel "$JOBS"; then
    SUMMARY+=("$preset: build FAILED")
    return 1
  fi

  banner "$preset: test"
  local status=0
  ctest --preset "$preset" --parallel "$JOBS" 2>&1 | tee "$log" || status=$?
  local result
  result="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)"
  SUMMARY+=("$preset: ${result:-no CTest result line (see $log)}")
  if [[ $result =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    FAILED_TOTAL=$((FAILED_TOTAL + BASH_REMATCH[1]))
    PASSED_TOTAL=$((PASSED_TOTAL + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  return "$status"
}

main() {
  ensure_prerequisites || finish 1

  if [[ " ${PRESETS[*]} " == *" web "* ]]; then
    ensure_web_packages || finish 1
  fi

  local preset
  for preset in "${PRESETS[@]}"; do
    run_preset "$preset" || finish 1
  done

  # -------------------------------------------------------------------------
  # Fuzzing, shortened: the fuzz preset builds the libFuzzer targets with
  # clang, ASan and UBSan; CTest runs each once over its seed corpus, then
  # every fuzzer runs for SNOW_FUZZ_SECONDS (default 60; all at once) with
  # the invariant checker after every event. Longer runs: scripts/fuzz.sh.
  # The soak, shortened, is the Soak suite of snow_tests in every preset
  # above (a million frames: SNOW_SOAK_FRAMES=1000000).
  # -------------------------------------------------------------------------
  # The end-to-end scene and the soak under valgrind's memcheck, on the
  # native build: no error and no leak.
  if [[ " ${PRESETS[*]} " == *" native "* ]]; then
    banner "valgrind: end-to-end scene and soak"
    if "$REPO_ROOT/scripts/valgrind.sh"; then
      SUMMARY+=("valgrind: SceneEndToEnd and Soak, no memcheck error, no leak")
    else
      SUMMARY+=("valgrind: FAILED")
      finish 1
    fi
  fi

  run_preset fuzz || finish 1
  banner "fuzz: each fuzzer for ${SNOW_FUZZ_SECONDS:-60} s"
  local fuzz_log="$REPO_ROOT/build/fuzz/fuzz-run.log"
  local fuzz_status=0
  "$REPO_ROOT/scripts/fuzz.sh" "${SNOW_FUZZ_SECONDS:-60}" 2>&1 | tee "$fuzz_log" || fuzz_status=$?
  local fuzz_line
  while IFS= read -r fuzz_line; do
    SUMMARY+=("fuzz: $fuzz_line")
  done < <(grep -E '^fuzz_[a-z_]+: ' "$fuzz_log" || true)
  if [[ $fuzz_status -ne 0 ]]; then
    SUMMARY+=("fuzz: FAILED (see $fuzz_log)")
    finish 1
  fi

  finish 0
}

main "$@"
