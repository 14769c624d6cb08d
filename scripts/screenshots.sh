#!/usr/bin/env bash
# Pictures of the real screens for the user guide: starts the program (build/brimvale, or $BRIMVALE; this
# script builds nothing) on a fresh demo company under an X server of its own at 1024x768 with openbox,
# drives it with xdotool and writes the pictures the guide names into OUTDIR (default docs/guide/images).
#
# Usage: scripts/screenshots.sh [OUTDIR]
# Needs Xvfb, openbox, xdotool, ImageMagick and dbus-run-session. Every setting, keyring and runtime file
# lives in a temporary folder, removed at the end. Exits non-zero when a window does not appear (a picture
# of the screen at that moment is left as OUTDIR/failed.png).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/guide/images}
program=${BRIMVALE:-$here/build/brimvale}

[ -x "$program" ] || { echo "no program at $program (build it first, or set BRIMVALE)" >&2; exit 1; }
# A folder, settings and a session bus of our own (the bus starts the keyring with these settings).
if [ -z "${BRIMVALE_SHOTS_TMP:-}" ]; then
  tmp=$(mktemp -d -t brimvale-shots.XXXXXX)
  mkdir -p "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export BRIMVALE_SHOTS_TMP=$tmp LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 XDG_CONFIG_HOME=$tmp/config \
    XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/runtime BRIMVALE_INSTANCE=brimvale-shots-$$
  exec dbus-run-session -- bash "$0" "$@"
fi
tmp=$BRIMVALE_SHOTS_TMP
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/failed.png"

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

QT_QPA_PLATFORM=offscreen "$program" --demo "$tmp/quenmoor.DLL" > "$tmp/demo.log" 2>&1 ||
  { cat "$tmp/demo.log" >&2; exit 1; }

# The X server picks a free display and names it on descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$tmp/display" > "$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "stopped: no X server" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$tmp/display")
openbox > "$tmp/openbox.log" 2>&1 &
pids+=($!)
QT_QPA_PLATFORM=xcb "$program" --database "$tmp/quenmoor.DLL" > "$tmp/program.log" 2>&1 &
pids+=($!)

fail() {
  import -window root "$out/failed.png" 2> /dev/null || true
  cat "$tmp/program.log" >&2
  echo "stopped: $*" >&2
  exit 1
}
# Waits until a shown window of that title is there (or, with "gone", is not).
wait_window() {
  local name=$1 want=${2:-there}
  for _ in $(seq 300); do
    if xdotool search --onlyvisible --name "$name" > /dev/null 2>&1; then
      [ "$want" = there ] && return 0
    else
      [ "$want" = gone ] && return 0
    fi
    sleep 0.1
  done
  fail "window $name not $want"
}
# The main window is the only one titled Brimvale as wide as the screen.
main_window_shown() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Brimvale$' 2> /dev/null); do
    [ "$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')" -ge 1000 ] && return 0
  done
  return 1
}
screen() { import -window root -depth 8 rgb:- | md5sum; }
# Runs the command, then waits until the screen has changed and holds still for a moment (a slow
# machine takes longer than a fixed pause would allow).
changes() {
  local before now last=
  before=$(screen)
  "$@"
  for _ in $(seq 200); do
    sleep 0.15
    now=$(screen)
    [ "$now" != "$before" ] && [ "$now" = "$last" ] && return 0
    last=$now
  done
  fail "nothing changed after: $*"
}
click() { xdotool mousemove "$1" "$2" click 1; }
double_click() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }
key() { xdotool key "$@"; }
# The pointer goes to the clock's corner first, so that no hover marks show.
shot() {
  xdotool mousemove 1023 767
  sleep 0.3
  import -window root -depth 8 -define png:exclude-chunks=date,time "$out/$1.png"
}
# Opens an item of a menu of the menu bar: the menu's title, then the item, by position.
menu() {
  changes click "$1" 34
  changes click "$2" "$3"
}
# Closes a dialog with Escape and waits until its window is gone.
dismiss() {
  key Escape
  wait_window "$1" gone
  sleep 0.3
}
close_tab() { changes click "$1" 125; }

# The demo has no accounts: the empty fields and "登陆" sign in.
wait_window '^Brimvale$'
sleep 1.5
shot login
for i in $(seq 300); do
  [ $((i % 30)) -eq 1 ] && key Return
  main_window_shown && break
  sleep 0.1
done
main_window_shown || fail "no main window"
sleep 1

# The asset tree: the first class and its first subclass open.
changes click 74 149
changes key Right Down Right
shot main

# The modify page of the subclass's first asset, a fixed asset.
changes double_click 120 189
shot asset-page
click 858 629 # "维修登记"
wait_window '^资产变动情况：$'
sleep 0.5
shot repair
dismiss '^资产变动情况：$'
click 772 661 # "借出"
wait_window '^资产变动操作情况：$'
sleep 0.5
shot lend
dismiss '^资产变动操作情况：$'

# The personnel tree, its departments opened from the last up so that the rows above keep their place.
changes click 110 124
for y in 189 169 149; do
  changes click 68 "$y"
  changes key Right
done
shot personnel

# [查询统计]: the asset query with every row, the stocktake, the transfers, the reminders.
menu 85 117 109 # "资产资料查询"
changes click 700 227 # "全部查询"
shot asset-query
close_tab 352
menu 85 105 209 # "资产盘点"
shot stocktake
close_tab 352
menu 85 105 234 # "调拨查询"
shot transfers
close_tab 352
menu 85 95 284 # "提醒"
shot reminders
close_tab 328

# [系统]: the menu open, then the database password and the database connection.
changes click 26 34
shot system-menu
click 63 184 # "数据库密码"
wait_window '^数据库密码$'
sleep 0.5
shot dbpassword
dismiss '^数据库密码$'
changes click 26 34
click 63 209 # "数据库连接"
wait_window '^数据库连接$'
sleep 0.5
changes click 383 221 # "服务器"
click 540 283 # "主机"
xdotool type db.office.lan
click 540 346 # "数据库"
xdotool type brimvale
click 540 377 # "用户"
xdotool type clerk
sleep 0.3
shot dbconnection
dismiss '^数据库连接$'

click 262 34 # [帮助]
sleep 0.5
click 282 84 # "关于"
wait_window '^版本说明：$'
sleep 0.5
shot about
dismiss '^版本说明：$'

click 203 34 # [参数设置]
sleep 0.5
click 230 109 # "供应商管理"
wait_window '^供应商：$'
sleep 0.5
shot suppliers
dismiss '^供应商：$'

# Import: a small sheet into the subclass "电脑", its name typed into the file dialog.
printf '%s\n' 资产名称,资产配置,购买数量,原始单价,购买日期,存放位置 '戴尔笔记本,i5 16G,2,5800,2026-11-05,技术部' \
  '联想显示器,27寸,3,1200,2026-11-05,行政部' '惠普台式机,i7 32G,1,7200,2026-12-01,财务部' > "$tmp/assets.csv"
changes click 38 124 # the asset tree again
changes click 80 169
changes xdotool click 3
click 131 434 # "导入资产"
wait_window '^打开$'
sleep 0.5
xdotool type --delay 10 "$tmp/assets.csv"
key Return
wait_window '^导入资产$'
sleep 1
shot import
dismiss '^导入资产$'
echo "pictures written to $out"
