#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, only when it is missing.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
have_cmd i686-w64-mingw32-windres || need+=(binutils-mingw-w64-i686)
have_cmd x86_64-w64-mingw32-windres || need+=(binutils-mingw-w64-x86-64)
have_cmd cmake || need+=(cmake)
# The build-time generators of pictures and resources are Python scripts.
have_cmd python3 || need+=(python3)
have_cmd g++ || need+=(g++)
have_cmd clang++ || need+=(clang)
have_cmd xvfb-run || need+=(xvfb xauth)
have_cmd xwd || need+=(x11-apps)
have_cmd xdpyinfo || need+=(x11-utils)
have_cmd convert || need+=(imagemagick)
have_pkg imagemagick || need+=(imagemagick)
have_pkg googletest || need+=(googletest)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
have_pkg wine || need+=(wine)
have_pkg wine64 || need+=(wine64)
have_pkg wine32:i386 || need+=(wine32:i386)
have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
# Mesa for both bitnesses: Wine's OpenGL needs the native libraries of its own bitness.
have_pkg libgl1-mesa-dri || need+=(libgl1-mesa-dri)
have_pkg libgl1-mesa-dri:i386 || need+=(libgl1-mesa-dri:i386)
have_pkg libgl1:i386 || need+=(libgl1:i386)

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${need[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
