#!/usr/bin/env bash
# Checks that the hook library exports exactly its hook procedure under the
# name the installers ask for, has no entry routine and imports only the calls
# it is allowed: the six of its job and the five of the bitness check.
set -euo pipefail
objdump=$1 dll=$2 bits=$3
dump=$("$objdump" -p "$dll")

fail() { echo "FAIL: $*"; exit 1; }

grep -Eq 'AddressOfEntryPoint[[:space:]]+0+$' <<<"$dump" || fail "the library has an entry routine"

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s+\[' | awk '{print $NF}')
want=$([ "$bits" = 32 ] && echo '_CBTHook@12' || echo 'CBTHook')
[ "$exports" = "$want" ] || fail "exports are '$exports', want '$want'"

dlls=$(grep -E 'DLL Name:' <<<"$dump" | awk '{print toupper($3)}' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.DLL USER32.DLL " ] || fail "imports from '$dlls'"

imports=$(sed -n '/The Import Tables/,/Export Tables\|^There is an export/p' <<<"$dump" |
  grep -E '^\s+[0-9a-f]+\s+[0-9]+\s+[A-Za-z_][A-Za-z0-9_]*$' | awk '{print $3}' | sort | tr '\n' ' ')
allowed="CallNextHookEx CloseHandle GetCurrentProcess GetWindowThreadProcessId IsWow64Process OpenEventA OpenProcess ResetEvent SetEvent WaitForSingleObject "
[ "$imports" = "$allowed" ] || fail "imports are '$imports'"
echo "ok: $dll exports $want, imports $imports"
