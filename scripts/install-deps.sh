#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Idempotent: when everything is
# present it only checks and returns. With --windows it also installs the mingw-w64 cross compiler
# for the 32-bit Windows DLLs.
set -euo pipefail

packages=(g++ g++-multilib libc6-i386 cmake make googletest python3 file binutils)
[[ "${1:-}" == "--windows" ]] && packages+=(g++-mingw-w64-i686)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
