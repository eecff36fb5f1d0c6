#!/usr/bin/env bash
# Starts or stops the local Firebird server on a machine without systemd
# (listens on localhost:3050; the SYSDBA password is in
# /etc/firebird/3.0/SYSDBA.password). Needs root.
#
#   scripts/firebird-server.sh start   # does nothing when it already listens
#   scripts/firebird-server.sh stop    # stops only a server this script started
#   scripts/firebird-server.sh status
set -euo pipefail

PIDFILE=/run/firebird3.0/dar-fbguard.pid

# The guard this script started: the fbguard process whose command line names our pid file.
our_guard() {
  local pid
  for pid in $(pgrep -x fbguard || true); do
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "-pidfile $PIDFILE"; then
      echo "$pid"
    fi
  done
}

listening() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

case "${1:-}" in
  start)
    if listening; then echo "The Firebird server is running."; exit 0; fi
    mkdir -p /run/firebird3.0
    chown firebird:firebird /run/firebird3.0
    chmod 0770 /run/firebird3.0
    su -s /bin/sh firebird -c "/usr/sbin/fbguard -daemon -forever -pidfile $PIDFILE"
    for _ in $(seq 1 300); do
      listening && { echo "The Firebird server is running."; exit 0; }
      sleep 0.1
    done
    echo "$0: the Firebird server did not start" >&2
    exit 1
    ;;
  stop)
    guard=$(our_guard)
    if [ -z "$guard" ]; then echo "No server started by this script."; exit 0; fi
    kill $guard
    for _ in $(seq 1 100); do
      listening || break
      sleep 0.1
    done
    rm -f "$PIDFILE"
    echo "Stopped."
    ;;
  status)
    if listening; then echo "running"; else echo "stopped"; exit 3; fi
    ;;
  *)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
