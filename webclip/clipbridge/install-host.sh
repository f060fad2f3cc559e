#!/usr/bin/env bash
# Writes the native-messaging manifest of clipbridge for a Chromium profile:
#   install-host.sh PROGRAM_FOLDER [PROFILE_FOLDER]
# PROGRAM_FOLDER holds the built clipbridge; PROFILE_FOLDER is Chromium's
# user data folder, by default ${XDG_CONFIG_HOME:-~/.config}/chromium.
# Only the clip extension may start the host.
set -euo pipefail
origin="chrome-extension://bdmopekkgccfhpmecgnoekbhhhdppgnk/"
program=$(cd "${1:?usage: install-host.sh PROGRAM_FOLDER [PROFILE_FOLDER]}" && pwd)
profile=${2:-${XDG_CONFIG_HOME:-$HOME/.config}/chromium}
host="$program/clipbridge"
[ -x "$host" ] || { echo "install-host.sh: no clipbridge in $program" >&2; exit 1; }
# The path goes into JSON as it stands.
case "$host" in *[\"\\]* | *[[:cntrl:]]*) echo "install-host.sh: unusable path $host" >&2; exit 1 ;; esac
mkdir -p "$profile/NativeMessagingHosts"
cat >"$profile/NativeMessagingHosts/com.zv.snipvane.json" <<JSON
{
  "name": "com.zv.snipvane",
  "description": "MV web clips",
  "path": "$host",
  "type": "stdio",
  "allowed_origins": ["$origin"]
}
JSON
echo "install-host.sh: $profile/NativeMessagingHosts/com.zv.snipvane.json -> $host"
