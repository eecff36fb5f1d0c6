#!/usr/bin/env bash
# Demo of the integration service: prepares an installation folder run/
# beside the sources and runs the service there in the foreground, showing
# its log as it is written. Ctrl-C stops the service (and this script).
#
# Usage: scripts/demo.sh <path of the built executable>
#
# Steps (each a function below, run in this order):
#   1. prepara_pasta     run/ holds a fresh copy of the executable
#   2. prepara_banco     the demo database (made once) and caminho.ini
#   3. prepara_fila      the demo queue's script files, with a new database
#   4. mostra_log        the day's log file, followed as it grows
#   5. executa_servico   the service in the foreground until Ctrl-C
set -euo pipefail

EXECUTAVEL="${1:?usage: $0 <executable>}"
RAIZ="$(cd "$(dirname "$0")/.." && pwd)"
RUN="$RAIZ/run"
NOME="$(basename "$EXECUTAVEL")"
PID_LOG=""

passo() { printf '\n== %s\n' "$*"; }

# 1. The installation folder: the executable and the folders beside it.
prepara_pasta() {
  passo "Preparing $RUN"
  mkdir -p "$RUN" "$RUN/FILA" "$RUN/log"
  # A running copy cannot be overwritten in place: replace the file.
  rm -f "$RUN/$NOME"
  cp "$EXECUTAVEL" "$RUN/$NOME"
}

BANCO="$RUN/demo.fdb"
BANCO_NOVO=0

# 2. Demo database and caminho.ini. The embedded engine runs in its shared
#    (Classic) mode, so isql-fb can open the database while the service runs:
#      export FIREBIRD=$RUN/firebird; isql-fb -u SYSDBA $BANCO
prepara_banco() {
  FIREBIRD="$("$RAIZ/scripts/firebird-classic-conf.sh" "$RUN/firebird")"
  export FIREBIRD
  if [ ! -e "$BANCO" ]; then
    passo "Creating the demo database $BANCO"
    "$RAIZ/scripts/create-database.sh" "$BANCO" "$RAIZ/demo/demo.sql"
    BANCO_NOVO=1
  else
    passo "Using the existing demo database $BANCO (rm -rf run/ to start over)"
  fi
  local usuario senha
  usuario="$("$RUN/$NOME" --encripta SYSDBA)"
  senha="$("$RUN/$NOME" --encripta masterkey)"
  printf '[DATABASEESTOQUE]\r\nCAMINHO=%s\r\nUSUARIO=%s\r\nSENHA=%s\r\n' \
    "$BANCO" "$usuario" "$senha" >"$RUN/caminho.ini"
  echo "Wrote $RUN/caminho.ini"
}

# 3. The script files of the demo queue rows (only with a new database: the
#    rows of an existing one were integrated before).
prepara_fila() {
  if [ "$BANCO_NOVO" = 1 ]; then
    passo "Queueing 5 demo rows (script files in $RUN/FILA)"
    cp "$RAIZ"/demo/FILA/*.json "$RUN/FILA/"
    ls "$RUN/FILA"
    echo "Rows 1, 2, 4 and 5 integrate; row 3 names a table that does not exist,"
    echo "fails with status 3 and is recorded in IntegErro."
  fi
}

# The log is Windows-1252 with CR LF; show it as UTF-8 lines on the terminal.
converte_log() {
  if perl -MEncode -e 1 2>/dev/null; then
    perl -MEncode -ne 'BEGIN { $| = 1 } s/\r$//; print encode("UTF-8", decode("cp1252", $_))'
  else
    tr -d '\r'
  fi
}

# 4. Follow today's log file (tail -F waits for it to appear).
mostra_log() {
  local arquivo
  arquivo="$RUN/log/Log${NOME%.*}$(date +%Y%m%d).txt"
  passo "Log: $arquivo"
  ( tail -n 0 -F "$arquivo" 2>/dev/null | converte_log ) &
  PID_LOG=$!
}

para_log() {
  if [ -n "$PID_LOG" ]; then
    sleep 0.5  # let the closing line through
    pkill -P "$PID_LOG" 2>/dev/null || true
    kill "$PID_LOG" 2>/dev/null || true
  fi
}

# 5. The service in the foreground, from its own folder. Ctrl-C (SIGINT)
#    stops it; it writes its closing line and exits 0.
executa_servico() {
  passo "Running $RUN/$NOME (Ctrl-C stops it)"
  echo "The first queue check comes about 10 seconds after the start."
  trap 'para_log' EXIT
  trap '' INT  # this script outlives the service's Ctrl-C
  cd "$RUN"
  local status=0
  ( trap - INT; exec "./$NOME" ) || status=$?
  passo "Service stopped (exit status $status)"
  return "$status"
}

prepara_pasta
prepara_banco
prepara_fila
mostra_log
executa_servico
