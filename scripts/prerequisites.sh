# Sourced by the set-up commands: makes sure Debian packages are installed.
#
#   ensure_packages PKG...
#
# Run as root, it installs whatever is missing with apt-get (and does nothing
# when everything is there; a package named with :i386 adds the i386
# architecture first). Otherwise it prints the commands to run and returns 1.

# A package installed for more than one architecture (wine32 brings the
# i386 copies of Mesa and others) has a status line for each.
snow_package_installed() {
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -qx "install ok installed"
}

ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "The set-up installs its tools with Debian's apt-get; dpkg-query is missing." >&2
    return 1
  fi
  local pkg need_i386=0
  local missing=()
  for pkg in "$@"; do
    snow_package_installed "$pkg" || missing+=("$pkg")
    if [[ $pkg == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      need_i386=1
    fi
  done
  if [[ ${#missing[@]} -eq 0 && $need_i386 -eq 0 ]]; then
    echo "all required packages are installed"
    return 0
  fi
  echo "missing: ${missing[*]:-(no packages)}"
  [[ $need_i386 -eq 1 ]] && echo "missing: the i386 architecture (for wine32)"
  if [[ $(id -u) -ne 0 ]]; then
    echo
    echo "Not running as root, so nothing was installed. Run as root:"
    [[ $need_i386 -eq 1 ]] && echo "  dpkg --add-architecture i386"
    echo "  apt-get update"
    echo "  apt-get install -y ${missing[*]}"
    echo "then run this command again."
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
}

# What the native build (filter, engine, tools, tests) needs.
SNOW_NATIVE_PACKAGES=(
  cmake ninja-build g++ python3
  googletest libgtest-dev libgmock-dev
  zlib1g-dev libpng-dev libsdl2-dev libgif-dev pkg-config
  libimgui-dev libgl-dev libgl1-mesa-dri
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
)
