#!/usr/bin/env bash
# scripts/demo run headless on the built tree, as a user runs it: the client signs in and sends the
# device's waiting photos, the update road is walked to the restarted client (which is no child of
# the demo), then a Ctrl+C goes to the demo's process group. Every program the demo started must
# have ended with it, the restarted client by its own closing (its local file's log written back,
# no X11 connection broken), and nothing may be left in the temp folder, the demo's own included.
# What an earlier run left (its uploads, its update log) is gone when the client starts.
#   demo_end_test.sh <source folder> <build folder>
set -uo pipefail
src=$1
build=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/moravel-demo-test.XXXXXX")
demo="$work/demo"
out="$work/demo.out"
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# Every process of this run: a program of the demo folder, or one that has the demo's environment
# (the script's own subshells, the servers, the display, the updater started below).
processes() {
  local p
  {
    find /proc/[0-9]*/exe -maxdepth 0 -lname "$demo/*" 2>/dev/null || true
    for p in /proc/[0-9]*; do
      grep -qszxF "MORAVEL_DEMO_DIR=$demo" "$p/environ" && echo "$p/"
    done
  } | cut -d/ -f3 | sort -un
}
program_pids() {
  { find /proc/[0-9]*/exe -maxdepth 0 \( -lname "$demo/app/$1" -o -lname "$demo/app/$1 (deleted)" \) 2>/dev/null || true; } |
    cut -d/ -f3
}
# Progress in the test's log, with the seconds since the start.
step() { echo "demo_end_test: $* after ${SECONDS}s"; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 4; i++)); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}
finish() {
  local left
  if [ "$failed" -ne 0 ]; then
    echo "--- the programs of the demo folder still running" >&2
    find /proc/[0-9]*/exe -maxdepth 0 -lname "$demo/*" -printf '%h %l\n' 2>/dev/null >&2 || true
  fi
  left=$(processes)
  if [ -n "$left" ]; then
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null
    sleep 1
  fi
  if [ "$failed" -ne 0 ]; then
    # What the demo, the updater and its log said, so a failure on a loaded machine can be read.
    if [ -f "$out" ]; then
      echo "--- the demo's output" >&2
      cat "$out" >&2
    fi
    if [ -f "$work/road.out" ]; then
      echo "--- the updater's output" >&2
      cat "$work/road.out" >&2
    fi
    if [ -f "$demo/data/Moravel/LUPDATE.LOG" ]; then
      echo "--- the end of the update log" >&2
      tail -n 40 "$demo/data/Moravel/LUPDATE.LOG" >&2
    fi
  fi
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$work/home"
# What a client of an earlier run, killed before its close, left in the demo's temp folder.
stale="$demo/tmp/moravel-Earlier"
mkdir -p "$stale"
echo jpeg > "$stale/demo_1.jpg"
# What an earlier run sent to the FTP server (an analysis copy, a photo) and its update log.
mkdir -p "$demo/ftp/DBUpload" "$demo/ftp/4711" "$demo/data/Moravel"
echo sqlite > "$demo/ftp/DBUpload/Moravel_Earlier.sqlite"
echo jpeg > "$demo/ftp/4711/demo_earlier.jpg"
echo "an earlier run's line" > "$demo/data/Moravel/LUPDATE.LOG"
# The demo's own session and process group, as a terminal gives a program started in it: a Ctrl+C
# there goes to the whole group. Started from a script, a program in the background ignores SIGINT,
# so the launcher gives it back its default first. No display: the demo starts its Xvfb. HOME is
# the test's own.
/usr/bin/python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.setsid(); os.execvp(sys.argv[1], sys.argv[1:])' \
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
  HOME="$work/home" MORAVEL_DEMO_BUILD="$build" MORAVEL_DEMO_DIR="$demo" \
  bash "$src/scripts/demo" >"$out" 2>&1 </dev/null &
script=$!

started() { [ -n "$(program_pids Moravel)" ]; }
wait_for 180 started || { fail "the client did not start"; exit 1; }
step "the client started"
[ ! -e "$stale" ] || fail "the demo kept what an earlier run left in its temp folder"
[ -z "$(ls -A "$demo/ftp/DBUpload")" ] || fail "the demo kept an earlier run's analysis copy: $(ls -A "$demo/ftp/DBUpload")"
[ ! -e "$demo/ftp/4711/demo_earlier.jpg" ] || fail "the demo kept a photo an earlier run sent"
[ ! -e "$demo/data/Moravel/LUPDATE.LOG" ] || fail "the demo kept an earlier run's update log"
tr '\n' ' ' < "$out" | grep -qE "display :[0-9]+ .*its cookie is $demo/x11/Xauthority" ||
  fail "the demo does not name the virtual display and its cookie file"

# The first synchronisation brings the tenant; then the device's photos go in and the next one
# sends the three that wait to the FTP server's folder of the tenant, beside the three sent before.
photos() { [ "$(find "$demo/ftp/4711" -name 'demo_*.jpg' 2>/dev/null | wc -l)" -eq 6 ]; }
wait_for 240 photos || fail "the device's waiting photos did not reach the FTP server"
step "the photos were sent"

# "Ja" on "Update verfügbar...": the client starts the updater from its folder and ends at once, with
# no closing (so its lock on the local file is gone before the updater's helper starts the new
# client). Here the updater is started in a session of its own with the client's environment, so
# the restarted client is neither a child of the demo nor in its process group: only the demo's own
# ending can reach it; the first client is then killed, as abruptly as it ends itself there. (A
# TERM would run its close, which may still hold the file when a fast road restarts the client on
# a loaded machine: the new client would only say that the file is in use.)
first=$(program_pids Moravel | head -n1)
mapfile -d '' client_env < "/proc/$first/environ"
(cd "$demo/app" && exec setsid env -i "${client_env[@]}" "$demo/app/MoravelLiveUpdate" >"$work/road.out" 2>&1 </dev/null) &
# The demo goes on while a program of its folder runs: the updater must run before the client goes.
updater_runs() { [ -n "$(program_pids MoravelLiveUpdate)" ]; }
wait_for 60 updater_runs || fail "the updater did not start"
kill -KILL "$first"
step "the first client was killed with $(find "$demo/tmp" -mindepth 2 2>/dev/null | wc -l) files in the temp folder"
# The restarted client counts once it has its local file open (its log has pages) and has turned
# TERM into its close (its handler of signal 15 is in place).
catches_term() {
  local mask
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}
restarted() {
  local p
  for p in $(program_pids Moravel); do
    [ "$p" != "$first" ] && [ -s "$demo/appdata/Moravel/DB/Moravel.sqlite-wal" ] && catches_term "$p" && return 0
  done
  return 1
}
wait_for 240 restarted || fail "the updated client was not started again"
step "the updated client runs"
grep -q "UPD has EXE restarted" "$demo/data/Moravel/LUPDATE.LOG" 2>/dev/null || fail "the update log has no restart"

# Ctrl+C.
kill -INT -- "-$script"
ended() { ! kill -0 "$script" 2>/dev/null; }
wait_for 150 ended || fail "the demo did not end within 150 s of the Ctrl+C"
step "the demo ended"
wait "$script" 2>/dev/null
left=$(processes)
[ -z "$left" ] || fail "left running: $(for p in $left; do tr '\0' ' ' < "/proc/$p/cmdline"; echo; done)"
[ ! -e "$demo/appdata/Moravel/DB/Moravel.sqlite-wal" ] || fail "the client's local file kept its log (-wal)"
! grep -q "X11 connection broke" "$work/road.out" "$out" || fail "a client lost its X11 connection"
[ ! -e "$demo/x11" ] || fail "the virtual display's folder is left"
# The first client was killed with its picture cache; the demo clears its temp folder at its end.
[ -z "$(ls -A "$demo/tmp" 2>/dev/null)" ] || fail "left in the demo's temp folder: $(cd "$demo/tmp" && find . -mindepth 1 | head -n 20)"

exit "$failed"
