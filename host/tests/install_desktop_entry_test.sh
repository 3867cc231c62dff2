#!/usr/bin/env bash
# The install step of the desktop entry against temporary HOME and XDG
# folders: the entry, the scheme's handler, other handlers kept, and a second
# run that changes nothing.
set -uo pipefail
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
printf '[Added Associations]\ntext/plain=editor.desktop\n\n[Default Applications]\nx-scheme-handler/velmor=old.desktop\ntext/html=browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

passed=0 failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $1"; fi
}

program="/opt/velmor dir/velmor"
"$script" "$program" >/dev/null
entry="$XDG_DATA_HOME/applications/com.velmor.app.desktop"
first_entry=$(cat "$entry")
first_list=$(cat "$XDG_CONFIG_HOME/mimeapps.list")
check "the entry opens links of the scheme" 'grep -qx "MimeType=x-scheme-handler/velmor;" "$entry"'
check "the entry starts the program with the link" "grep -qxF 'Exec=\"/opt/velmor dir/velmor\" %u' \"\$entry\""
check "the scheme's handler is the entry" 'grep -qx "x-scheme-handler/velmor=com.velmor.app.desktop" "$XDG_CONFIG_HOME/mimeapps.list"'
check "other handlers are kept" 'grep -qx "text/html=browser.desktop" "$XDG_CONFIG_HOME/mimeapps.list" && grep -qx "text/plain=editor.desktop" "$XDG_CONFIG_HOME/mimeapps.list"'
check "the old handler is gone" '! grep -q "old.desktop" "$XDG_CONFIG_HOME/mimeapps.list"'

"$script" "$program" >/dev/null
check "a second run changes nothing" '[ "$(cat "$entry")" = "$first_entry" ] && [ "$(cat "$XDG_CONFIG_HOME/mimeapps.list")" = "$first_list" ]'
check "no temporary files are left" '[ "$(ls -A "$XDG_DATA_HOME/applications" | grep -v "\.desktop$\|mimeinfo.cache" | wc -l)" = 0 ] && [ "$(ls -A "$XDG_CONFIG_HOME")" = "mimeapps.list" ]'

# Without a mimeapps.list and with the XDG variables unset, HOME decides.
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME "$script" 'C:\odd "$x" 100%' >/dev/null
check "HOME's folders are used when the XDG variables are unset" '[ -f "$HOME/.local/share/applications/com.velmor.app.desktop" ] && grep -qx "\[Default Applications\]" "$HOME/.config/mimeapps.list"'
expected_exec='Exec="'"$PWD"'/C:\\\\odd \\"\\$x\\" 100%%" %u'
check "odd characters of the path are escaped" 'grep -qxF "$expected_exec" "$HOME/.local/share/applications/com.velmor.app.desktop"'

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
