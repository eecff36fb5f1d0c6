#!/usr/bin/env bash
# Creates an embedded Firebird database from sql/schema.sql, then runs the
# extra SQL files given, in order (UTF-8 text, statements ended by ";").
#
#   scripts/create-database.sh /abs/path/demo.fdb [extra.sql ...]
#
# The database's default character set is WIN1252, dialect 3, owner SYSDBA.
# An existing file is refused. Set FIREBIRD (see firebird-classic-conf.sh) to
# share the database with a running service.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <absolute database path> [extra.sql ...]" >&2
  exit 2
fi
db=$1
shift
case "$db" in
  /*) ;;
  *) echo "$0: the database path must be absolute: $db" >&2; exit 2 ;;
esac
if [ -e "$db" ]; then
  echo "$0: $db already exists" >&2
  exit 1
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for f in "$root/sql/schema.sql" "$@"; do
  [ -r "$f" ] || { echo "$0: cannot read $f" >&2; exit 1; }
done
mkdir -p "$(dirname "$db")"

quoted=${db//\'/\'\'}
# A new database knows no character set until it exists: create it first,
# then run the scripts on a UTF-8 connection (the server converts to WIN1252).
echo "CREATE DATABASE '$quoted' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1252;" |
  isql-fb -q -bail
{ cat "$root/sql/schema.sql" "$@"; echo "COMMIT;"; } | isql-fb -q -bail -ch UTF8 -u SYSDBA "$db"
echo "Created $db"
