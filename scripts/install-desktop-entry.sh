#!/usr/bin/env bash
# Registers Velmor with the desktop for the current user: a desktop entry in
# $XDG_DATA_HOME/applications (else ~/.local/share/applications) that opens
# links of the velmor scheme, and the scheme's default handler in
# $XDG_CONFIG_HOME/mimeapps.list (else ~/.config/mimeapps.list). Running it
# again changes nothing; other entries of mimeapps.list are kept.
#
#   scripts/install-desktop-entry.sh [path to the velmor program]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/host/build/velmor}
case "$program" in
  /*) ;;
  *) program="$PWD/$program" ;;
esac

identifier=com.velmor.app
entry_name="$identifier.desktop"
scheme_type="x-scheme-handler/velmor"

if [ -z "${HOME:-}" ]; then
  echo "install-desktop-entry: HOME is not set" >&2
  exit 1
fi
data_home=${XDG_DATA_HOME:-}
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
config_home=${XDG_CONFIG_HOME:-}
[[ "$config_home" == /* ]] || config_home="$HOME/.config"

if [[ "$program" == *$'\n'* || "$program" == *$'\r'* ]]; then
  echo "install-desktop-entry: the program path cannot hold a line break" >&2
  exit 1
fi
# The Exec value: the path quoted, with " ` $ \ escaped inside the quotes,
# then every backslash doubled for the file, and % doubled.
escaped=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')

# Writes stdin to $1 through a temporary file and a rename.
write_whole() {
  local target=$1 tmp
  tmp=$(mktemp "$target.XXXXXX")
  cat >"$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$target"
}

apps="$data_home/applications"
mkdir -p "$apps" "$config_home"
write_whole "$apps/$entry_name" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=Velmor
GenericName=Chat and voice
Comment=Chat, voice and video with your friends and servers
Exec="$escaped" %u
Terminal=false
Categories=Network;InstantMessaging;Chat;
MimeType=$scheme_type;
StartupWMClass=velmor
ENTRY

# The scheme's default handler, in the [Default Applications] group.
mimeapps="$config_home/mimeapps.list"
[ -f "$mimeapps" ] || : >"$mimeapps"
awk -v key="$scheme_type" -v value="$entry_name" '
  function put() { print key "=" value; done = 1 }
  /^\[/ {
    if (in_default && !done) put()
    in_default = ($0 == "[Default Applications]")
    print
    next
  }
  in_default && index($0, key "=") == 1 { if (!done) put(); next }
  { print }
  END {
    if (!done) {
      if (!in_default) print "[Default Applications]"
      put()
    }
  }
' "$mimeapps" | write_whole "$mimeapps"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" 2>/dev/null || true
fi
echo "install-desktop-entry: $apps/$entry_name opens velmor:// links"
