#!/usr/bin/env bash
# Checks run-test.sh against stand-in programs that print what a test program
# prints: only a leak-checker crash after passing tests earns a second run
# without the leak check; everything else keeps its outcome.
set -uo pipefail
runner=${1:?usage: $0 run-test.sh}
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT

# A stand-in that prints its lines and exits with its code while the leak
# check is on, and exits 0 with "sem checagem" once it is off.
programa() {
  local nome=$1 codigo=$2
  shift 2
  {
    echo '#!/usr/bin/env bash'
    echo 'case "${ASAN_OPTIONS:-}" in *detect_leaks=0*) echo sem checagem; exit 0;; esac'
    for linha in "$@"; do printf 'echo %q\n' "$linha"; done
    echo "exit $codigo"
  } >"$pasta/$nome"
  chmod +x "$pasta/$nome"
}

programa crash_apos_passar 1 "[  PASSED  ] 1 test." "Tracer caught signal 11: addr=0x348" \
  "==1==LeakSanitizer has encountered a fatal error."
programa vazamento 23 "[  PASSED  ] 1 test." "==1==ERROR: LeakSanitizer: detected memory leaks"
programa falha_e_crash 1 "[  FAILED  ] 1 test, listed below:" "==1==LeakSanitizer has encountered a fatal error."
programa crash_sem_testes 1 "==1==LeakSanitizer has encountered a fatal error."
programa falha 1 "[  FAILED  ] 1 test, listed below:"
programa passa 0 "[  PASSED  ] 1 test."

falhas=0
confere() {
  local nome=$1 esperado=$2 segunda=$3 saida codigo
  saida=$(ASAN_OPTIONS=detect_leaks=1 "$runner" "$pasta/$nome" 2>&1)
  codigo=$?
  local repetiu=nao
  grep -q "sem checagem" <<<"$saida" && repetiu=sim
  if [ "$codigo" -ne "$esperado" ] || [ "$repetiu" != "$segunda" ]; then
    echo "FAIL $nome: exit $codigo (expected $esperado), second run: $repetiu (expected $segunda)"
    echo "$saida" | sed 's/^/    /'
    falhas=$((falhas + 1))
  else
    echo "ok   $nome"
  fi
}

confere crash_apos_passar 0 sim
confere vazamento 23 nao
confere falha_e_crash 1 nao
confere crash_sem_testes 1 nao
confere falha 1 nao
confere passa 0 nao
[ "$falhas" -eq 0 ]
