#!/usr/bin/env bash
# The test command: builds and tests everything.
#
#   scripts/test.sh
#
# 1. Makes sure the machine has what the builds need. Run as root, it
#    installs whatever is missing with apt-get (and does nothing when all is
#    there); otherwise it prints what to install and stops.
# 2. For each of the presets native, asan (AddressSanitizer and
#    UndefinedBehaviorSanitizer) and win32 (cross-built with mingw-w64, tests
#    under wine): configure, build, run CTest. It stops at the first failure
#    with a non-zero exit status. Then the fuzz preset: each fuzzer once
#    over its seed corpus.
# 3. Prints a summary with each preset's CTest result line, and last the
#    CTest totals as "tests: N passed, M failed".
#
# Environment: SNOW_JOBS (default 8) caps parallel compile and test jobs;
# SNOW_PRESETS (default "native asan win32") picks the presets to run.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
REPO_ROOT="$(pwd)"
JOBS="${SNOW_JOBS:-8}"
read -r -a PRESETS <<<"${SNOW_PRESETS:-native asan win32}"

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

# Debian packages the builds and tests need. wine32 is the i386 package that
# runs the cross-built 32-bit programs.
REQUIRED_PACKAGES=(
  cmake ninja-build g++ python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libsdl2-dev libgif-dev libpixman-1-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine wine32:i386
  clang libclang-rt-14-dev
  xvfb xauth valgrind
)

package_installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

missing_packages() {
  local pkg
  for pkg in "${REQUIRED_PACKAGES[@]}"; do
    package_installed "$pkg" || printf '%s\n' "$pkg"
  done
}

ensure_prerequisites() {
  banner "prerequisites"
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "This script installs its tools with Debian's apt-get; dpkg-query is missing." >&2
    return 1
  fi
  local missing
  mapfile -t missing < <(missing_packages)
  local need_i386=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=1
  fi
  if [[ ${#missing[@]} -eq 0 && $need_i386 -eq 0 ]]; then
    echo "all required packages are installed"
    SUMMARY+=("prerequisites: present")
    return 0
  fi

  echo "missing: ${missing[*]:-(no packages)}"
  [[ $need_i386 -eq 1 ]] && echo "missing: the i386 architecture (for wine32)"

  if [[ $(id -u) -ne 0 ]]; then
    {
      echo
      echo "Not running as root, so nothing was installed. Run as root:"
      [[ $need_i386 -eq 1 ]] && echo "  dpkg --add-architecture i386"
      echo "  apt-get update"
      echo "  apt-get install -y ${missing[*]}"
      echo "then run scripts/test.sh again."
    }
    SUMMARY+=("prerequisites: MISSING ${missing[*]}")
    return 1
  fi

  if [[ $need_i386 -eq 1 ]]; then
    dpkg --add-architecture i386 || return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update || return 1
  if [[ ${#missing[@]} -gt 0 ]]; then
    apt-get install -y "${missing[@]}" || return 1
  fi
  SUMMARY+=("prerequisites: installed ${missing[*]}")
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

  local preset
  for preset in "${PRESETS[@]}"; do
    run_preset "$preset" || finish 1
  done

  # -------------------------------------------------------------------------
  # Fuzzing, shortened: the fuzz preset builds the libFuzzer targets with
  # clang, ASan and UBSan; CTest runs each once over its seed corpus
  # (longer runs: scripts/fuzz.sh). Skipped while fuzz/ has no CMakeLists.txt.
  # -------------------------------------------------------------------------
  if [[ -f "$REPO_ROOT/fuzz/CMakeLists.txt" ]]; then
    run_preset fuzz || finish 1
  else
    SUMMARY+=("fuzz: not part of the run yet (fuzz/ has no CMakeLists.txt)")
  fi

  # -------------------------------------------------------------------------
  # Soak, shortened (to come): a long run of the snow through the emulated
  # engine, cut down to a few seconds here. Not part of the run yet.
  # -------------------------------------------------------------------------

  finish 0
}

main "$@"
