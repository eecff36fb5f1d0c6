#!/usr/bin/env bash
# Runs an installed service in the foreground inside the essential
# restrictions of the systemd unit that /install writes, for machines where
# systemd is not process 1 (containers, build machines):
#   - the whole file system read-only, except log/, FILA/ and registry/ beside
#     the executable and the folders given as further arguments;
#   - a private /tmp (the embedded engine's lock files live there);
#   - /proc showing only the service's own processes (subset=pid, invisible);
#   - an unprivileged account, no capabilities, no new privileges;
#   - no writable and executable memory (where the kernel offers it).
# Not reproduced: the system call filter, the address family restriction,
# private devices and the private user namespace.
#
# Usage (as root): scripts/sandbox-try.sh EXECUTABLE USER[:GROUP] [WRITABLE_FOLDER...]
# The service stops with Ctrl-C or SIGTERM to this script, as under systemd.
set -euo pipefail

if [ $# -lt 2 ] || [ "$(id -u)" -ne 0 ]; then
  echo "usage (as root): $0 EXECUTABLE USER[:GROUP] [WRITABLE_FOLDER...]" >&2
  exit 2
fi
exe=$(readlink -f "$1")
user=${2%%:*}
group=${2#*:}
[ "$group" = "$2" ] && group=$(id -gn "$user")
shift 2
folder=$(dirname "$exe")
writable=("$folder/log" "$folder/FILA" "$folder/registry" "$@")

exec unshare --mount --pid --fork --propagation private -- bash -s -- "$exe" "$user" "$group" "${writable[@]}" <<'INNER'
set -euo pipefail
exe=$1 user=$2 group=$3
shift 3
root=$(mktemp -d /run/sandbox-try.XXXXXX)
mount --rbind / "$root"
# Every mount below the new root becomes read-only.
awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo |
  while read -r m; do mount -o remount,bind,ro "$(printf '%b' "$m")" 2>/dev/null || true; done
for w in "$@"; do
  [ -d "$w" ] && mount --bind "$w" "$root$w"
done
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"
mount -t proc -o subset=pid,hidepid=invisible proc "$root/proc"
cd "$root"
# This shell is the namespace's process 1 and passes stop signals on.
chroot "$root" setpriv --reuid="$user" --regid="$group" --clear-groups --no-new-privs \
  --bounding-set=-all --inh-caps=-all --reset-env -- \
  python3 -c '
import ctypes, os, sys
PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN = 65, 1
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0:
    print("sandbox-try: no MemoryDenyWriteExecute on this kernel", file=sys.stderr)
os.umask(0o027)
os.execv(sys.argv[1], sys.argv[1:])
' "$exe" &
service=$!
trap 'kill -TERM "$service" 2>/dev/null' TERM INT
status=0
wait "$service" || status=$?
if kill -0 "$service" 2>/dev/null; then wait "$service" || status=$?; fi
exit "$status"
INNER
