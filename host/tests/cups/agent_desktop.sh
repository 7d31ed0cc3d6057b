#!/usr/bin/env bash
# The accounting agent on a desktop, end to end, with applications nobody here wrote: a GTK 4
# application (gtk-print-client: GtkPrintOperation, GTK's own print dialog, answered here with the keys
# once it has the queue selected, and GTK's CUPS print backend) and lp print to the queue of a private
# cupsd that holds new jobs and sends them to a real IPP printer (ippeveprinter). The agent
# (print-dialog --agent --window) opens its window for each job under a private X server, titled with
# the job and the queue; Return prints, and the printer receives the job with both identifiers and the
# document byte for byte as the spooler got it from the application. Each release is a desktop
# notification, received by a real notification service (dunst) on a private session bus, that names
# the job and the queue and no identifier. The agent loads the notification's module only at its first
# release.
#
#   agent_desktop.sh PRINT_DIALOG GTK_CLIENT CASES_DIR EXAMPLES_DIR [PICTURE]
#
# PICTURE: where the window of the GTK application's job is shot, for the README (scripts/pictures),
# with a window manager (openbox) around it, whose title bar shows the window's title.
# Exit status 0 all passed, 1 a failure (a missing tool among them: scripts/setup installs them all),
# 77 only when cupsd is not installed or no X server can start here.
set -uo pipefail

print_dialog=$1
gtk_client=$2
cases=$3
examples=$4
picture=${5:-}

source "$cases/spooler_test.sh"
source "$cases/ipp_printer.sh"
for tool in Xvfb xdotool dbus-daemon dunst gdbus import "$ippeveprinter"; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
# The window's title holds non-ASCII text, which xdotool matches only in a UTF-8 locale; C.UTF-8 names no
# language, so the dialog speaks English.
export LC_ALL=C.UTF-8

spooler_test_begin desktop
xvfb_pid=
session_pid=
dunst_pid=
agent_pid=
wm_pid=
cleanup_test() {
  ipp_printer_stop_pid "$agent_pid"
  ipp_printer_stop
  for pid in "$wm_pid" "$dunst_pid" "$session_pid" "$xvfb_pid"; do ipp_printer_stop_pid "$pid"; done
}

# The desktop: an X server, a session bus of its own and the notification service on it, which prints
# each notification it gets. Nothing of the person's who runs the test is reached.
# Servers starting at the same moment (other tests') may pick the same free display: the one that loses
# exits, and another is started.
display=
for _ in 1 2 3; do
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    read -r -t 0.1 display <&3 && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
  done
  [[ -n $display ]] && break
  ipp_printer_stop_pid "$xvfb_pid"
  xvfb_pid=
done
[[ -n $display ]] || skip "Xvfb cannot start here: $(tail -n 3 "$work/xvfb.log" | tr '\n' ' ')"
export DISPLAY=:$display
unset WAYLAND_DISPLAY
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
export GTK_THEME=Adwaita GTK_A11Y=none GDK_BACKEND=x11 GSK_RENDERER=cairo GDK_DEBUG=gl-disable
if [[ -n $picture ]]; then
  command -v openbox >/dev/null || fail "openbox is missing (scripts/setup installs it)"
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1
fi
dbus-daemon --session --address="unix:path=$work/session-bus" --nofork >"$work/session-bus.log" 2>&1 &
session_pid=$!
for _ in $(seq 100); do [[ -S $work/session-bus ]] && break; sleep 0.1; done
[[ -S $work/session-bus ]] || fail "the session bus did not start: $(cat "$work/session-bus.log")"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/session-bus
: >"$work/dunstrc"
dunst -config "$work/dunstrc" -print >"$work/notifications" 2>"$work/dunst.log" &
dunst_pid=$!
for _ in $(seq 100); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true && break
  sleep 0.1
done

# The printer, and the queue that holds every new job and sends it there as the type it is (cupsFilter2),
# so that the printer gets the very bytes the application gave the spooler. GTK names the page size
# (PageSize=A4), which the backend gives the printer in hundredths of a millimetre from the PPD's
# dimensions: A4's exact ones, as the printer takes A4 alone at 21000 by 29700.
ipp_printer_start
export DBUS_SYSTEM_BUS_ADDRESS=$bus_address  # the GTK backend's too, which asks it for printers
ipp_printer_ppd "$cases/queue.ppd" |
  sed 's|^\*PaperDimension A4/A4: "595 842"|*PaperDimension A4/A4: "595.28 841.89"|' >"$work/office.ppd"
socket=$work/cups.sock
cupsd_configure "$work"
cupsd_queue "$work" office "$work/office.ppd" "$device"
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$socket
lpadmin -p office -o job-hold-until-default=indefinite || fail "the queue cannot be made to hold its jobs"

status=0
failed() {
  echo "FAIL $*"
  status=1
}
wait_for() {  # wait_for SECONDS COMMAND...
  for _ in $(seq $(($1 * 10))); do
    "${@:2}" && return 0
    sleep 0.1
  done
  return 1
}
said() { grep -qxF -- "$1" "$work/agent.out"; }
# Counted afresh at each try of wait_for: the documents the spooler holds, the jobs the printer got.
spooled() { ls "$work/spool" | grep -c '^d'; }
printed() { ls "$work/received" | grep -cE '^[0-9]+$'; }
more_than() { [ "$("$1")" -gt "$2" ]; }
maps_notifier() { grep -q '/print-dialog-notify\.so$' "/proc/$agent_pid/maps"; }

# The agent, with the settings that bill every job to an account: Print needs no prompt.
"$print_dialog" --agent --agent-jobs 2 --agent-wait 1 --window --settings "$examples/settings.plist" \
  >"$work/agent.out" 2>"$work/agent.err" &
agent_pid=$!
wait_for 30 grep -q '^agent: watching' "$work/agent.out" || fail "the agent did not start: $(cat "$work/agent.err")"
maps_notifier && failed "module: the agent loaded the notification's module before it released any job"

print_dialog_gone() { ! xdotool search --onlyvisible --name '^Print$' >/dev/null 2>&1; }

# answer_gtk_dialog NAME: GTK's print dialog, answered as a person does: Return presses Print once the
# dialog has the queue selected, which the application says when the dialog selects it (before that,
# Print cannot be pressed, or would print elsewhere). The dialog as it was answered is in
# $work/NAME-dialog.png (CUPS_TEST_KEEP=1 keeps it).
answer_gtk_dialog() {
  local name=$1 dialog
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Print$' | head -n 1)
  if [[ -z $dialog ]]; then
    failed "$name: GTK's print dialog did not open: $(cat "$work/$name.client")"
    return 1
  fi
  if ! wait_for 30 grep -qxF "gtk-print-client: office selected" "$work/$name.client"; then
    import -window root "$work/$name-dialog.png"
    failed "$name: GTK's print dialog did not select office (the screen: $work/$name-dialog.png)"
    return 1
  fi
  import -window "$dialog" "$work/$name-dialog.png" || failed "$name: no picture of GTK's print dialog"
  xdotool mousemove --window "$dialog" 200 20 key Return
  wait_for 30 print_dialog_gone || { failed "$name: GTK's print dialog did not close on Return"; return 1; }
}

# print_through NAME WINDOW_TITLE ANSWER COMMAND...: the application prints, ANSWER (a function given
# NAME, or - for none) answering its print dialog; its job, held, its window, Return; the spooler's
# copy of the document is kept before the release for the comparison.
print_through() {
  local name=$1 title=$2 answer=$3
  shift 3
  local before printed_before client
  before=$(spooled)
  printed_before=$(printed)
  timeout 60 "$@" >"$work/$name.client" 2>&1 &
  client=$!
  [[ $answer == - ]] || "$answer" "$name"
  wait "$client" || failed "$name: the application did not print: $(cat "$work/$name.client")"
  wait_for 30 more_than spooled "$before" || failed "$name: the spooler got no job"
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
  if [[ -z $window ]]; then
    failed "$name: no window titled \"$title\": $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
  job=$(sed -n 's/^agent: office-\([0-9]*\) held$/\1/p' "$work/agent.out" | tail -n 1)
  cp "$work/spool/$(printf 'd%05d-001' "$job")" "$work/$name.spooled"
  sleep 0.5
  [[ -n $picture && $name == gtk ]] && { import -frame -window "$window" "$picture" || failed "$name: no picture of the window"; }
  xdotool mousemove --window "$window" 200 20 key Return
  wait_for 30 said "agent: office-$job released" || { failed "$name: the job was not released"; return 1; }
  # The printer numbers the jobs its own way: the one it got last is this one.
  wait_for 30 more_than printed "$printed_before" || { failed "$name: the printer got no job"; return 1; }
  local received=$work/received/$(ls "$work/received" | grep -E '^[0-9]+$' | sort -n | tail -n 1)
  diff <(printf 'IPP_JOB_ACCOUNTING_USER_ID=mtaylor\nIPP_JOB_ACCOUNT_ID=PRJ-2024-17\n') \
    <(grep -e '^IPP_JOB_ACCOUNTING_USER_ID=' -e '^IPP_JOB_ACCOUNT_ID=' "$received/attributes") ||
    failed "$name: the printer got other identifiers"
  cmp "$work/$name.spooled" "$received/document" || failed "$name: the printer got another document than the spooler"
  echo "ok $name: office-$job released, the printer got both identifiers and the $(wc -c <"$received/document")-byte document"
}

print_through gtk "Print “Quarterly report.pdf” on office — print-dialog" answer_gtk_dialog \
  "$gtk_client" office "Quarterly report.pdf"
maps_notifier || failed "module: the agent did not load the notification's module at its first release"
print_through lp "Print “Minutes” on office — print-dialog" - lp -d office -t Minutes "$examples/page.txt"
file "$work/gtk.spooled" 2>/dev/null | grep -q PDF || head -c 5 "$work/gtk.spooled" | grep -q '%PDF' ||
  failed "gtk: the GTK application's document is no PDF"
cmp -s "$work/lp.spooled" "$examples/page.txt" || failed "lp: the spooler got another document than lp sent"

wait_for 60 [ ! -d "/proc/$agent_pid" ] || failed "the agent did not stop after two jobs"
wait "$agent_pid"
code=$?
agent_pid=
[[ $code == 0 ]] || failed "the agent exited $code: $(cat "$work/agent.err")"

# The notifications: one a release, naming the job and the queue, and no identifier anywhere in them.
shown() { [ "$(grep -c "summary: 'Print job released'" "$work/notifications")" -eq 2 ]; }
wait_for 10 shown ||
  failed "notifications: not one for each release: $(cat "$work/notifications")"
for body in "“Quarterly report.pdf” is printing on office." "“Minutes” is printing on office."; do
  grep -qF "body: '$body'" "$work/notifications" || failed "notifications: none said \"$body\""
done
if grep -q -e mtaylor -e PRJ-2024-17 "$work/notifications"; then failed "notifications: an identifier was shown"; fi
if grep -v '^ticket ' "$work/agent.out" "$work/agent.err" | grep -q -e mtaylor -e PRJ-2024-17; then
  failed "lines: an identifier outside the ticket lines"
fi
grep -q 'notification could not be shown' "$work/agent.err" && failed "notifications: $(cat "$work/agent.err")"
[[ $status == 0 ]] && echo "ok notifications: $(grep -c "summary: 'Print job released'" "$work/notifications") shown, no identifier in them"

[[ $status == 0 ]] || { echo "--- the agent:"; cat "$work/agent.out" "$work/agent.err"; cupsd_log_tail "$work"; }
exit $status
