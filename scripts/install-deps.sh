#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Idempotent: when everything is
# present it only checks and returns. With --windows it also installs what the Windows build and
# its tests need: the mingw-w64 i686 cross compilers (with the posix thread model, which has
# std::mutex) and 32-bit Wine to run the programs, without a display.
set -euo pipefail

# ieee-data, vim-runtime and gettext serve the real-file tests: the IEEE registry CSV, the Korean
# Vim tutor, and msgunfmt, which writes bash's Korean messages out as text; distro-info-data
# gives cvthost's tests Debian's release table as CSV.
packages=(g++ g++-multilib libc6-i386 cmake make googletest python3 file binutils pkgconf
          ieee-data vim-runtime gettext distro-info-data)
# The host's charset detector, as the i386 library that the -m32 host links.
packages+=(libuchardet-dev:i386)
# The fuzz targets: clang with the i386 libFuzzer and sanitizer runtimes; llvm for coverage.
packages+=(clang libclang-rt-14-dev llvm)
windows=0
[[ "${1:-}" == "--windows" ]] && windows=1
if ((windows)); then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-i686-posix wine wine32:i386)
fi

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# libuchardet-dev:i386 and wine32 are i386 packages: the architecture must be known before the
# package lists are read.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
