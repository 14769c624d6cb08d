#!/usr/bin/env bash
# A long day open in the real program: drives build/brimvale under Xvfb with xdotool through the
# operator's loop (open an asset, lend one unit through the lending dialog and the employee picker,
# return it from the tree, preview the voucher and close it, open the loan query tab, run "全部在借查询",
# close the tab) and writes the resident size every EVERY loops.
#
# Usage: bench/longday-xvfb.sh [loops] [every] [out folder]     (default 200, 10, /tmp/longday-xvfb)
# Environment: DISPLAY_NUMBER (default 31), BRIMVALE (the program, default build/brimvale),
#   WRAP (a command put before the program, e.g. "heaptrack -o /tmp/hk"), SHOTS (a screenshot every
#   SHOTS loops into the out folder, default 50), STATS=1 (with each resident size, through gdb, the
#   kilobytes in use in glibc's main arena and in all arenas), TRIM=1 (at the end, through gdb: glibc's
#   malloc_stats into program.log, then malloc_trim(0) and the resident size again), END=term (end the
#   program with SIGTERM instead of "退出", so that a heaptrack record counts what is still allocated
#   after the loops as leaked); MALLOC_ARENA_MAX and the like pass through to the program.
# Needs Xvfb, openbox, xdotool, imagemagick, gdb and the sqlcipher shell. The data is a scratch copy of the
# template with one department, one employee and one asset of ten units, and one standing loan of a
# second asset so that the query has a row to show.
set -euo pipefail
loops=${1:-200}
every=${2:-10}
out=${3:-/tmp/longday-xvfb}
here=$(cd "$(dirname "$0")/.." && pwd)
program=${BRIMVALE:-$here/build/brimvale}
template=$(dirname "$program")/InitsDll
display=:${DISPLAY_NUMBER:-31}
shots=${SHOTS:-50}
mkdir -p "$out"
rm -f "$out"/*.png
export DISPLAY=$display LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 BRIMVALE_INSTANCE=${BRIMVALE_INSTANCE:-wt31}

# Runs the statements of standard input on the scratch file, with the default key and cipher settings.
sql() {
  {
    echo "PRAGMA key = 'Brimvale#2006'; PRAGMA cipher_compatibility = 3; PRAGMA cipher_page_size = 1024;"
    echo "PRAGMA kdf_iter = 64000; PRAGMA cipher_use_hmac = ON; PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
    echo "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;"
    cat
  } | sqlcipher "$out/longday.DLL" | { grep -v '^ok$' || true; }
}
cp "$template" "$out/longday.DLL"
sql <<'EOF'
insert into bra (branch, name) values (1, '财务部');
insert into employee (id, gid, name, status, branch) values (7, 'G7', '张三', 1, 1);
update endid set employee=7, borrownum=1;
insert into dictionary (ID, PID, caption) values (1, 0, '办公设备');
insert into dictionary (ID, PID, caption, autoid, lastid) values (2, 1, '电脑', 'PC', 2);
insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, borrow) values (3, 2, '联想笔记本', 'PC-0000001', 0, 10, 0, 0);
insert into dictionary (ID, PID, caption) values (10, 0, '家具');
insert into dictionary (ID, PID, caption, autoid, lastid) values (11, 10, '桌子', 'ZZ', 1);
insert into dictionary (ID, PID, caption, listid, type, buynumber, badnumber, borrow) values (12, 11, '会议桌', 'ZZ-0000001', 0, 2, 0, 1);
insert into isborrow (id, aid, borcaption, borrowname, borrowdate, duedate, borrownumber, borrowuse, AuthorizeMan1, eid, eid1, borrowstatus)
  values (1, 'ZZ-0000001', '会议桌', '张三', '2026-12-01', '2027-12-01', 1, '会议', '王经理', 7, 0, 1);
EOF

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
pids+=($!)
sleep 1
openbox > "$out/openbox.log" 2>&1 &
pids+=($!)
sleep 1
# shellcheck disable=SC2086
${WRAP:-} "$program" --database "$out/longday.DLL" > "$out/program.log" 2>&1 &
launcher=$!
pids+=($launcher)

fail() {
  import -window root "$out/failed.png" || true
  echo "stopped: $*" >&2
  exit 1
}
# Waits until a window of that title is there (or, with "gone", is not).
wait_window() {
  local name=$1 want=${2:-there}
  for _ in $(seq 100); do
    if xdotool search --name "$name" > /dev/null 2>&1; then
      [ "$want" = there ] && return 0
    else
      [ "$want" = gone ] && return 0
    fi
    sleep 0.1
  done
  fail "window $name not $want"
}
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.25}"; }
double_click() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; sleep "${3:-0.5}"; }
shot() { import -window root "$out/$1.png"; }

wait_window "Brimvale"
sleep 2
# "登陆" (the template has no accounts) until the main window, the only one as wide as the screen, is
# there; a wrapper (heaptrack) makes the start slower.
pid=
for i in $(seq 150); do
  [ $((i % 10)) -eq 1 ] && click 510 447
  for w in $(xdotool search --name "^Brimvale$"); do
    [ "$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')" -ge 1000 ] || continue
    pid=$(xdotool getwindowpid "$w" 2> /dev/null) && break
  done
  [ -n "$pid" ] && break
  sleep 0.2
done
[ -n "$pid" ] || fail "no main window"
sleep 1
rss() {
  awk '/^(VmRSS|RssAnon|RssFile|RssShmem|Threads):/ {printf "%s %d ", $1, $2}' "/proc/$pid/status"
  if [ "${STATS:-}" = 1 ]; then
    # malloc_stats writes to the program's standard error: the main arena first, the total last.
    gdb -p "$pid" -batch -ex 'call (void)malloc_stats()' > /dev/null 2>&1 || true
    tail -n 200 "$out/program.log" | awk '/^Arena 0:/ {main = 1; n = 0} /in use bytes/ {v = $NF; if (main && !n) {m = v; n = 1}} END {printf "heap-main %d heap-all %d ", m / 1024, v / 1024}'
  fi
}

# The tree: the class and the subclass open, the asset at the third row.
click 70 145
xdotool key Right Down Right
sleep 0.5

loop() {
  local n=$1
  double_click 120 185 # the asset page
  click 772 661 # "借出"
  wait_window "资产变动操作情况"
  click 689 221 # the borrower's "..."
  wait_window "员工查询"
  [ $((n % shots)) -eq 1 ] && shot "$n-picker"
  click 674 580 # "确定": the picker opens on the only employee
  wait_window "员工查询" gone
  click 600 352 0.2 # the quantity
  xdotool key ctrl+a
  xdotool type 1
  click 591 384 0.2 # the approver
  xdotool key ctrl+a
  xdotool type wang
  [ $((n % shots)) -eq 1 ] && shot "$n-lend"
  click 468 599 # "确定"
  wait_window "资产变动操作情况" gone
  click 120 185 0.2 # open the asset: its loan below it
  xdotool key plus
  sleep 0.3
  double_click 140 205 # the loan: the return page
  click 627 603 # "打印"
  wait_window "资产借出归还单"
  [ $((n % shots)) -eq 1 ] && shot "$n-preview"
  click 962 47 # close the preview
  wait_window "资产借出归还单" gone
  click 541 603 # "归还"
  wait_window "重要提示"
  click 540 372 0.5 # "是"
  wait_window "重要提示" gone
  [ $((n % shots)) -eq 1 ] && shot "$n-returned"
  click 105 70 0.6 # "借用查询"
  click 705 220 0.6 # "全部在借查询"
  [ $((n % shots)) -eq 1 ] && shot "$n-query"
  click 352 121 # close the tab
}

{
  echo "# $(date -Is) $program loops=$loops ${WRAP:+wrap=$WRAP} ${MALLOC_ARENA_MAX:+MALLOC_ARENA_MAX=$MALLOC_ARENA_MAX}"
  echo "loop 0 $(rss)"
} | tee "$out/rss.txt"
start=$(date +%s)
for n in $(seq "$loops"); do
  loop "$n"
  if [ $((n % every)) -eq 0 ]; then
    echo "loop $n $(rss) seconds $(($(date +%s) - start))" | tee -a "$out/rss.txt"
  fi
done
shot end
if [ "${TRIM:-}" = 1 ]; then
  gdb -p "$pid" -batch -ex 'call (void)malloc_stats()' -ex 'call (int)malloc_trim(0)' > "$out/gdb.log" 2>&1 || true
  echo "after malloc_trim $(rss)" | tee -a "$out/rss.txt"
fi
# Every loop lent one unit and returned it.
sql <<'EOF' | tee -a "$out/rss.txt"
select 'loans ' || count(*) || ', returned ' || sum(borrowstatus = 0) || ', units out '
  || (select borrow from dictionary where ID=3) from isborrow where aid='PC-0000001';
EOF
if [ "${END:-}" = term ]; then
  kill -TERM "$pid"
else
  # Quit through "退出" so that a wrapper (heaptrack, massif) writes its report.
  click 575 70 1
  xdotool key Return 2> /dev/null || true
fi
for _ in $(seq 300); do kill -0 "$launcher" 2> /dev/null || break; sleep 0.2; done
