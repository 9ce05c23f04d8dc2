#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine as CTest and the build run a Linux one: the program's
# exit status, standard output and standard error, byte for byte, and nothing else.
# The Wine prefix is WINEPREFIX when set, else build/<preset>/wine beside the program's bin/
# folder, created on first use. The Wine server is started apart and kept a while after the last
# program ends (stop it with "WINEPREFIX=... wineserver -k"): Wine's background services inherit
# the output of the program that starts them, and a pipe they hold open would make CTest wait on
# them, so the program's output goes through files here.
set -uo pipefail
program=$1
shift
if [[ -z "${WINEPREFIX:-}" ]]; then
  bin=$(cd "$(dirname "$program")" && pwd)
  export WINEPREFIX=$(dirname "$bin")/wine
fi
export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
mkdir -p "$WINEPREFIX"
# The lock makes one program create the prefix while the others wait; what starts here must
# not inherit it (the server and Wine's services outlive this script). The prefix counts as made
# by a mark of its own: the server writes system.reg only when it saves the registry, seconds or
# minutes later, and until then every program would set the prefix up again while others run.
{
  flock 9
  if [[ ! -f "$WINEPREFIX/.made" ]]; then
    wineboot -i >/dev/null 2>&1 </dev/null 9>&- && touch "$WINEPREFIX/.made"
  fi
  wineserver -p60 >/dev/null 2>&1 </dev/null 9>&-
} 9>"$WINEPREFIX/.lock"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$program" "$@" >"$out" 2>"$err"
status=$?
cat "$err" >&2
cat "$out"
exit $status
