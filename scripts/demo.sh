#!/usr/bin/env bash
# Demo of the integration service: prepares an installation folder run/
# beside the sources and runs the service there in the foreground, showing
# its log as it is written. Ctrl-C stops the service (and this script).
#
# Usage: scripts/demo.sh <path of the built executable>
#
# Steps (each a function below, run in this order):
#   1. prepara_pasta     run/ holds a fresh copy of the executable
#   2. prepara_banco     the demo database and caminho.ini (added later)
#   3. prepara_fila      demo queue rows and script files in run/FILA (added later)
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

# 2. Demo database and caminho.ini.
prepara_banco() {
  :
}

# 3. Demo queue rows and their script files.
prepara_fila() {
  :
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
