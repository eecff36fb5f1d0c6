#!/usr/bin/env bash
# Prepares a configuration folder for the embedded Firebird engine that lets
# several processes (the service, isql-fb, a producer) open one embedded
# database at the same time, and prints its path. Use it as
#
#   export FIREBIRD=$(scripts/firebird-classic-conf.sh /some/folder)
#
# before starting each of those processes. The folder holds firebird.conf
# with "ServerMode = Classic", links to the installed engine's plugins, lib,
# UDF, messages and configuration files, and a copy of the "intl" folder:
# the character-set module finds its definitions only from real files.
set -euo pipefail

folder=${1:?usage: $0 <folder>}
engine=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$engine" ] || { echo "$0: the Firebird engine is not installed ($engine)" >&2; exit 1; }

mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
for entry in plugins lib UDF firebird.msg plugins.conf databases.conf fbtrace.conf; do
  ln -sfn "$engine/$entry" "$folder/$entry"
done
rm -rf "$folder/intl"
mkdir "$folder/intl"
for f in "$engine"/intl/*; do
  cp -L "$f" "$folder/intl/"
done
printf '# Embedded engine shared by several processes at once.\nServerMode = Classic\n' >"$folder/firebird.conf"
echo "$folder"
