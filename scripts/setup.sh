#!/usr/bin/env bash
# Installs what Brimvale needs to build, run and test on Debian 12 (as root or through sudo).
set -euo pipefail
packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libsqlcipher-dev
          libssl-dev fonts-noto-cjk fonts-arphic-uming fonts-wqy-zenhei python3 python3-xlrd poppler-utils xvfb xauth
          locales qt6-translations-l10n imagemagick
          qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon)
# Spreadsheets: the xlsx writer, the xls and xlsx readers, and the independent readers and writers of the tests.
packages+=(libxlsxwriter-dev libfreexl-dev libzip-dev python3-openpyxl libreoffice-calc-nogui)
# Label codes: the writer, and the independent decoder of the tests.
packages+=(libzxing-dev zbar-tools)
# The print tests' own print server and its queue commands.
packages+=(cups-daemon cups-client)
# The user guide's pages are made from Markdown by Python-Markdown.
packages+=(python3-markdown)
# The package check, and the formatter whose version the format check pins (scripts/format.sh).
packages+=(lintian clang-format-14)
# The long-day script of bench/ (the real program under a virtual display, its scratch data, gdb's malloc figures).
packages+=(openbox xdotool sqlcipher gdb)
# The window tests: an X server and openbox of their own, read back with xprop and driven with xdotool.
packages+=(x11-utils)
# The database server for several desks and its client library; the tests run a throwaway cluster of it
# (scripts/pgcluster.sh), with certificates made by openssl.
packages+=(postgresql libpq-dev openssl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The tests also run the screens under the Chinese (China) locale.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi
  "${as_root[@]}" localedef -i zh_CN -c -f UTF-8 -A /usr/share/locale/locale.alias zh_CN.UTF-8
fi
