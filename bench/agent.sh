#!/usr/bin/env bash
# The accounting agent's figures, against one private cupsd whose queue holds every new job and one
# private Xvfb, both started and stopped here; the agent runs as the desktop starts it
# (print-dialog --agent --window), with a system bus of its own where the spooler's D-Bus notifier tells
# of events:
#   agent_wake_ms       from lp starting to send a job to the holding queue to the first frame of that
#                       job's dialog's window on screen, the median of RUNS jobs, one at a time (each
#                       dialog closes at its first frame, PRINT_DIALOG_BENCH_FIRST_FRAME, as its
#                       Cancel, which cancels the job); lp's own sending is in the figure;
#   agent_idle_cpu_ms   the processor time (user and system) the agent uses over 10 seconds of
#                       watching with nothing held, once it has handled those jobs, from its run
#                       time in /proc/PID/schedstat (nanoseconds), else its ticks in /proc/PID/stat;
#   agent_idle_rss_mib  its resident memory then (Rss of /proc/PID/smaps_rollup, else VmRSS).
# Writes one line a figure to OUT, "NAME VALUE", and agent_wake_ms as "NAME MEDIAN LEAST GREATEST";
# says why and writes none when cupsd, lp or Xvfb is missing (scripts/setup installs them). Exit status
# 1 when the agent fails.
#
#   agent.sh PRINT_DIALOG CUPS_TESTS_DIR OUT [RUNS]
set -uo pipefail

print_dialog=$1
cases=$2
out=$3
runs=${4:-21}
: >"$out"

source "$cases/cupsd.sh"
source "$cases/system_bus.sh"
missing() {
  echo "agent.sh: no agent figures: $* is not installed (scripts/setup installs it)" >&2
  exit 0
}
find_cupsd || missing "cupsd (package cups-daemon)"
command -v lp >/dev/null || missing "lp (package cups-client)"
command -v Xvfb >/dev/null || missing "Xvfb (package xvfb)"
command -v dbus-daemon >/dev/null || missing "dbus-daemon (package dbus-daemon)"

work=$(cupsd_directory agentbench) || { echo "agent.sh: no temporary directory for the spooler" >&2; exit 1; }
agent_pid=
xvfb_pid=
finish() {
  [[ -z $agent_pid ]] || { kill "$agent_pid" 2>/dev/null; wait "$agent_pid" 2>/dev/null; }
  [[ -z $xvfb_pid ]] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  cupsd_stop_all
  system_bus_stop
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP
die() {
  echo "agent.sh: $*" >&2
  exit 1
}
skip() { die "$@"; }
fail() { die "$@"; }

# The system bus of a desktop, where the spooler's notifier tells the agent of each new job.
system_bus_start
export DBUS_SYSTEM_BUS_ADDRESS=$bus_address
cupsd_configure "$work"
system_bus_for_spooler "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
if ! cupsd_start "$work" >"$work/start.log"; then
  echo "agent.sh: no agent figures: the spooler did not start: $(cat "$work/start.log")" >&2
  exit 0
fi
export CUPS_SERVER=$work/cups.sock
lpadmin -p office -o job-hold-until-default=indefinite || die "the queue cannot be made to hold its jobs"

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || die "Xvfb did not start"
mkdir -p "$work/config"
export DISPLAY=:$(cat "$work/display") GDK_BACKEND=x11 GSK_RENDERER=cairo GTK_THEME=Adwaita NO_AT_BRIDGE=1
export XDG_CONFIG_HOME=$work/config PRINT_DIALOG_BENCH_FIRST_FRAME=1 LC_ALL=C
unset WAYLAND_DISPLAY

# The dialogs' first frames are told on the agent's standard error, which they share: read here.
mkfifo "$work/errors"
"$print_dialog" --agent --window >"$work/agent.out" 2>"$work/errors" &
agent_pid=$!
exec 3<"$work/errors"

# until_line PATTERN: until a line of the agent's own output matches, at most 30 seconds.
until_line() {
  for _ in $(seq 600); do
    grep -q -e "$1" "$work/agent.out" && return 0
    sleep 0.05
  done
  die "the agent never said \"$1\": $(cat "$work/agent.out")"
}
until_line "^agent: watching"

echo "A page of another application's." >"$work/page.txt"
# wake: one job sent and its dialog's first frame; its time in microseconds in $elapsed.
wake() {
  local start line job
  start=${EPOCHREALTIME/./}
  job=$(lp -d office "$work/page.txt" | sed -n 's/^request id is office-\([0-9]*\) .*/\1/p')
  [[ -n $job ]] || die "lp did not send the job"
  while IFS= read -r -t 30 -u 3 line; do
    [[ $line == "print-dialog: first frame" ]] && break
  done
  [[ $line == "print-dialog: first frame" ]] || die "the dialog of job $job showed no first frame"
  elapsed=$((${EPOCHREALTIME/./} - start))
  # Closed at its first frame, the dialog cancels its job.
  until_line "^agent: office-$job \(cancelled\|left held\)"
  cancel "$job" 2>/dev/null
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wake  # not counted: the first pays for the page cache and the spooler's first use
: >"$work/wakes"
for _ in $(seq "$runs"); do
  wake
  echo "$elapsed" >>"$work/wakes"
done
echo "agent_wake_ms $(median <"$work/wakes" | awk '{ print $1 / 1000 }') $(sort -g "$work/wakes" |
  awk 'NR == 1 { least = $1 } END { print least / 1000, $1 / 1000 }')" >>"$out"

# ran_ns: the agent's processor time so far, in nanoseconds.
ticks=$(getconf CLK_TCK)
ran_ns() {
  if [[ -r /proc/$agent_pid/schedstat ]]; then
    cut -d ' ' -f 1 "/proc/$agent_pid/schedstat"
  else
    # utime and stime, the 14th and 15th fields, counted after the command's closing parenthesis.
    sed 's/.*) //' "/proc/$agent_pid/stat" | awk -v t="$ticks" '{ printf "%.0f\n", ($12 + $13) * 1e9 / t }'
  fi
}
sleep 1  # the last dialog's end and the cancel's events are the agent's last work
before=$(ran_ns)
sleep 10
after=$(ran_ns)
kill -0 "$agent_pid" 2>/dev/null || die "the agent stopped while idle: $(cat "$work/agent.out")"
echo "agent_idle_cpu_ms $(awk -v a="$after" -v b="$before" 'BEGIN { print (a - b) / 1e6 }')" >>"$out"
if [[ -r /proc/$agent_pid/smaps_rollup ]]; then
  rss_kib=$(awk '$1 == "Rss:" { print $2 }' "/proc/$agent_pid/smaps_rollup")
else
  rss_kib=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$agent_pid/status")
fi
echo "agent_idle_rss_mib $(awk -v k="$rss_kib" 'BEGIN { print k / 1024 }')" >>"$out"
