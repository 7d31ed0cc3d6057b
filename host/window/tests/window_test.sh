#!/usr/bin/env bash
# Drives print-dialog --window under a private Xvfb server with the mouse and the keys only (xdotool),
# and checks what it prints, the ticket it writes and, where the picture is the point, the pixels of a
# screenshot. One case a run:
#   window_test.sh CASE PRINT_DIALOG EXAMPLES WORK
# with JOB_ATTRIBUTES the tool that reads a job's attributes back from a spooler (cups-job-attributes).
# Exit 77 (skipped) only when no X server can be started here; any other failure is a failure.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
case_name=$1
program=$2
examples=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# Slower builds (the sanitizers) get more time for each wait; no wait is a test of speed.
patience=${WINDOW_TEST_PATIENCE:-1}
# The window's title holds non-ASCII text, which xdotool matches only in a UTF-8 locale; C.UTF-8 names no
# language, so the dialog speaks its development region's whatever the locale of the person running it.
export LC_ALL=C.UTF-8
unset LANGUAGE LC_MESSAGES LANG

fail() {
  echo "FAILED ($case_name): $*"
  [[ -f out.txt ]] && { echo "--- standard output"; cat out.txt; }
  [[ -f err.txt ]] && { echo "--- standard error"; cat err.txt; }
  exit 1
}

for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

# The server picks a free display and writes its number on the descriptor given.
xvfb_pid=""
dialog_pid=""
spooler=""
cleanup() {
  [[ -n "$dialog_pid" ]] && kill "$dialog_pid" 2>/dev/null
  cupsd_stop_all
  [[ -n "$spooler" ]] && rm -rf "$spooler"
  [[ -n "${wm_pid:-}" ]] && kill "$wm_pid" 2>/dev/null
  [[ -n "${bus_pid:-}" ]] && kill "$bus_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1120x24 -nolisten tcp >xvfb.log 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  read -r -t 0.1 display <&3 && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
done
if [[ -z "$display" ]]; then
  echo "SKIPPED: Xvfb cannot start here: $(tail -n 3 xvfb.log | tr '\n' ' ')"
  exit 77
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
# The window's own look, the same on every machine: no theme or settings of the person running it, and
# no accessibility bus to reach (GTK_A11Y=none is GTK 4's switch for it).
export GTK_THEME=Adwaita XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" GTK_A11Y=none
# The window draws with cairo, so GDK's probe for GL is switched off: whichever GL driver the machine
# has is never loaded, and none of its own leaks at exit is counted as the dialog's.
export GDK_BACKEND=x11 GSK_RENDERER=cairo GDK_DEBUG=gl-disable

wait_for() {  # wait_for SECONDS COMMAND...: true once COMMAND succeeds
  local tries
  tries=$(awk -v s="$1" -v p="$patience" 'BEGIN { print int(s * p * 20) }')
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
has_line() { grep -qxF -- "$1" out.txt; }
exited() { ! kill -0 "$dialog_pid" 2>/dev/null; }
settle() { sleep "$(awk -v p="$patience" 'BEGIN { print 0.4 * p }')"; }

# Starts the dialog and waits for its window to be drawn.
start_dialog() {
  "$program" --window --ticket-out ticket.plist "$@" >out.txt 2>err.txt &
  dialog_pid=$!
  wait_for 20 has_line "open: 0" || fail "the dialog did not open"
  dialog=$(xdotool search --sync --onlyvisible --name "print-dialog" | head -n 1)
  [[ -n "$dialog" ]] || fail "no dialog window"
  settle
}
# The dialog's exit status once it has ended.
finish() {
  wait_for 20 exited || fail "the dialog did not end"
  wait "$dialog_pid"
  status=$?
  dialog_pid=""
}
# The dialog has ended with status 0.
finish_cleanly() {
  finish
  [[ $status -eq 0 ]] || fail "exit status $status"
}
# Window-relative coordinates: the drawing area of the port starts below the dialog's top bar.
# 50: the bar of the printer and pane popups, in the Adwaita theme that the tests set.
area_top() { echo 50; }
click_at() {  # click_at WINDOW X Y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
click_control() {  # click_control X Y, in the port's coordinates of the dialog
  local scale=${GDK_SCALE:-1}
  click_at "$dialog" $(($1 * scale)) $((($2 + $(area_top)) * scale))
}
# Chooses item N (from 1) of the popup whose port bounds' bottom is BOTTOM and left LEFT: the popup's
# list opens under it, one item a row (35 pixels in the Adwaita theme that the tests set).
choose_item() {  # choose_item LEFT BOTTOM N
  click_control $(($1 + 40)) $(($2 - 8))
  settle
  click_control $(($1 + 60)) $(($2 + 32 + 35 * ($3 - 1)))
  settle
}
# The pane popup at the bar's right end: 1 the Accounting panel, 2 the Summary.
choose_pane() {
  click_at "$dialog" 520 25
  settle
  click_at "$dialog" 480 $((41 + 32 * $1))
  settle
}
# The pointer off every control, so that none is drawn hovered in a screenshot.
away() {
  xdotool mousemove --window "$dialog" 545 300
  settle
}
# The dialog's whole window as the screen shows it.
shoot() { import -window "$dialog" "$1" 2>/dev/null || fail "no screenshot of the dialog"; }
pixel() {  # pixel FILE X Y -> srgb(r,g,b)
  convert "$1" -format "%[pixel:p{$2,$3}]" info:
}
# What the window manager's close button does: it asks the window to close (WM_DELETE_WINDOW).
close_window() {
  python3 "$here/close_window.py" "$1" || fail "cannot ask window $1 to close"
}
count_lines() { grep -cxF -- "$1" out.txt; }
# A private spooler with one queue: start_spooler QUEUE PPD. CUPS_SERVER names it. Its directory is a
# short one of its own (cupsd_directory), wherever the build is, and goes when the case ends.
source "$here/../../tests/cups/cupsd.sh"
start_spooler() {
  find_cupsd || fail "cupsd is missing (scripts/setup installs cups-daemon)"
  spooler=$(cupsd_directory window) || fail "no directory for the spooler"
  cupsd_configure "$spooler"
  cupsd_queue "$spooler" "$1" "$2" "file://$spooler/printed"
  cupsd_start "$spooler" || { cupsd_log_tail "$spooler"; fail "the spooler did not start"; }
  export CUPS_SERVER=$spooler/cups.sock
}
# Extended accounting asked at print time, Print pressed: the prompt's window in $prompt.
open_extended_prompt() {
  choose_item 166 121 3
  click_control 499 450
  wait_for 20 has_line "modal: Accounting" || fail "no prompt"
  prompt=$(prompt_window)
  settle
}
# Tallydex accounting, identifiers for every job, the Department account type.
tallydex_defaults() {
  choose_item 166 121 2
  click_control 58 286
  settle
  choose_item 166 161 2
}
# The two fields of the default identifiers, typed into with the pointer: user_and_account USER ACCOUNT.
user_and_account() {
  click_control 285 313
  xdotool type --delay 20 "$1"
  click_control 285 345
  xdotool type --delay 20 "$2"
}
# Tallydex on with the default identifiers jsmith and 4711, and Print (Return).
print_identified() {
  tallydex_defaults
  user_and_account jsmith 4711
  settle
  press_in_dialog Return
}
ticket_has() {  # ticket_has KEY VALUE: the printed ticket line
  grep -qxF -- "ticket $1 = $2" out.txt || fail "no line: ticket $1 = $2"
}
# The one visible window titled exactly TITLE, waited for; "" when none comes.
shown_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .; }
titled_window() {  # titled_window TITLE
  wait_for 20 shown_titled "$1" >/dev/null && shown_titled "$1"
}
# The extended prompt's window, titled as its nib titles it.
prompt_window() { titled_window "Extended Accounting"; }
# A window manager on the test's display, as the desktop would run one: none, openbox or xfwm4. One that
# is not installed fails the case: scripts/setup installs them.
wm_pid=""
bus_pid=""
start_window_manager() {  # start_window_manager NAME
  case $1 in
  none) return 0 ;;
  openbox) command -v openbox >/dev/null || fail "openbox is missing (scripts/setup installs it)"
    openbox --sm-disable >wm.log 2>&1 & ;;
  xfwm4) command -v xfwm4 >/dev/null || fail "xfwm4 is missing (scripts/setup installs it)"
    # Its settings come from xfconfd over a session bus of the case's own, which ends with the case and
    # takes xfconfd with it.
    exec 4<> <(:)
    dbus-daemon --session --nofork --print-address=4 >bus.log 2>&1 &
    bus_pid=$!
    local bus=""
    read -r -t 10 bus <&4 || fail "no session bus for xfwm4: $(tail -n 3 bus.log)"
    DBUS_SESSION_BUS_ADDRESS=$bus NO_AT_BRIDGE=1 xfwm4 --compositor=off --sm-client-disable >wm.log 2>&1 & ;;
  *) fail "no such window manager: $1" ;;
  esac
  wm_pid=$!
  # It runs once it has put up its check window on the root (EWMH's _NET_SUPPORTING_WM_CHECK).
  wait_for 20 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "$1 did not start: $(tail -n 3 wm.log)"
  settle
}
# Whether the keyboard goes to WINDOW (a window manager may focus the window itself or its frame's child).
focused_on() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
# The centre of a window on the screen: "X Y".
window_centre() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2}
    END { print int(x + w / 2), int(y + h / 2) }'
}
# The window has its centre within TOLERANCE pixels of the other's: a frame a window manager adds is
# allowed for.
centred_over() {  # centred_over WINDOW OVER TOLERANCE
  local a b
  a=($(window_centre "$1"))
  b=($(window_centre "$2"))
  (( ${a[0]} - ${b[0]} <= $3 && ${b[0]} - ${a[0]} <= $3 && ${a[1]} - ${b[1]} <= $3 && ${b[1]} - ${a[1]} <= $3 ))
}
# A spooler whose queue billing demands both accounting identifiers (printer-mandatory-job-attributes)
# and whose queue office takes any job; CUPS_SERVER names it.
start_billing_spooler() {
  local ppd=$here/../../tests/cups/queue.ppd
  find_cupsd || fail "cupsd is missing (scripts/setup installs cups-daemon)"
  spooler=$(cupsd_directory window) || fail "no directory for the spooler"
  cupsd_configure "$spooler"
  echo "AccessLogLevel all" >>"$spooler/conf/cupsd.conf"  # every request, for ppd_asked
  { cat "$ppd"; echo '*cupsMandatory: "job-account-id job-accounting-user-id"'; } >billing.ppd
  cupsd_queue "$spooler" billing billing.ppd "file://$spooler/printed"
  cupsd_queue "$spooler" office "$ppd" "file://$spooler/printed"
  cupsd_start "$spooler" || { cupsd_log_tail "$spooler"; fail "the spooler did not start"; }
  export CUPS_SERVER=$spooler/cups.sock
}
# The dialog for a spooler's queue, started and drawn: start_queue_dialog QUEUE ARGS...
start_queue_dialog() {
  local queue=$1
  shift
  "$program" --window --cups-queue "$queue" "$@" >out.txt 2>err.txt &
  dialog_pid=$!
  wait_for 20 has_line "open: 0" || fail "the dialog did not open"
  dialog=$(xdotool search --sync --onlyvisible --name "print-dialog" | head -n 1)
  [[ -n "$dialog" ]] || fail "no dialog window"
  settle
}
# Return in the dialog, as the user prints from the keyboard; the pointer rests on the window's bar.
# How often the spooler of start_billing_spooler was asked for QUEUE's PPD: ppd_asked QUEUE.
ppd_asked() { grep -c "\"GET /printers/$1.ppd " "$spooler/log/access_log"; }
press_in_dialog() {  # press_in_dialog KEY
  xdotool mousemove --window "$dialog" 200 20 key "$1"
}
# The message that the job was not printed, waited for: its window in $message.
expect_not_printed() {
  message=$(titled_window "Not Printed")
  [[ -n "$message" ]] || fail "no window says that the job was not printed"
  exited && fail "the dialog closed when the job failed"
}

# The queue's place, as lpadmin -L would give it: set_location DIR QUEUE TEXT, before the spooler starts.
set_location() {
  sed -i "/^<Printer $2>\$/a Location $3" "$1/conf/printers.conf"
}
# The spooler's pid, for stopping it (SIGSTOP: it keeps its socket and takes connections, answering none).
spooler_pid() { cat "$spooler/pid"; }
# The popup of printers in the bar, opened; its rows are 32 pixels apart from 73 down.
open_printer_popup() {
  click_at "$dialog" 240 25
  settle
}
fetch_note() { grep -q "stopped waiting for the PPD of" err.txt; }
# row_shown BEFORE AFTER: the strip under the bar, where the row of a printer's fetch shows, differs
# between two shots of the dialog.
row_shown() {
  convert "$1" -crop 560x40+0+50 +repage "row-$1"
  convert "$2" -crop 560x40+0+50 +repage "row-$2"
  [[ "$(compare -metric AE "row-$1" "row-$2" null: 2>&1)" != "0" ]]
}

# A spooler on loopback whose queue office takes requests only from a user who authenticates (Basic,
# through the system's accounts), as a user of this machine made for it: $user, $password; so do the
# other places given (start_password_spooler /jobs). Skips (77) where no user can be made (only root can).
start_password_spooler() {
  local place
  [[ $(id -u) -eq 0 ]] && command -v useradd >/dev/null && command -v chpasswd >/dev/null || {
    echo "SKIPPED: a user to authenticate as can be made only by root, with useradd and chpasswd"
    exit 77
  }
  find_cupsd || fail "cupsd is missing (scripts/setup installs cups-daemon)"
  user=acctw$$
  password="Pw-$RANDOM-$RANDOM-secret"
  useradd -M -N -s /usr/sbin/nologin "$user" 2>useradd.err || fail "no user can be made: $(cat useradd.err)"
  trap 'userdel "$user" 2>/dev/null; cleanup' EXIT
  echo "$user:$password" | chpasswd || fail "the user's password cannot be set"
  spooler=$(cupsd_directory window) || fail "no directory for the spooler"
  # On loopback, not the socket: over its socket the spooler would take the peer's credentials instead.
  local port="" candidate
  for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 40000))
    (: </dev/tcp/127.0.0.1/$candidate) 2>/dev/null && continue
    cupsd_configure "$spooler" "127.0.0.1:$candidate"
    for place in /printers/office "$@"; do
      printf '%s\n' "<Location $place>" "  AuthType Basic" "  Require valid-user" "  Order allow,deny" \
        "  Allow all" "</Location>" >>"$spooler/conf/cupsd.conf"
    done
    cupsd_queue "$spooler" office "$here/../../tests/cups/queue.ppd" "file://$spooler/printed"
    cupsd_start "$spooler" >start.log && { port=$candidate; break; }
    cupsd_stop "$spooler"
  done
  [[ -n $port ]] || fail "the spooler did not start: $(cat start.log)"
  export CUPS_SERVER=127.0.0.1:$port CUPS_USER=$user
}
# Each ANSWER typed into the password window at its turn, then Return; the first window is shot.
answer_password_windows() {
  local answer asks=0
  password_window_shown() { asked=$(xdotool search --onlyvisible --name "^Password$" | head -n 1) && [[ -n "$asked" ]]; }
  password_window_gone() { [[ -z "$(xdotool search --onlyvisible --name "^Password$")" ]]; }
  for answer in "$@"; do
    wait_for 20 password_window_shown || fail "no password window"
    asks=$((asks + 1))
    settle
    [[ $asks -eq 1 ]] && import -window "$asked" password.png 2>/dev/null
    xdotool type --delay 20 "$answer"
    xdotool key Return
    wait_for 10 password_window_gone || fail "the password window stayed"
  done
}

case $case_name in
road)
  # Tallydex from the popup's menu, the defaults radio, Department, both identifiers, Print: the same
  # ticket as the demo's scenario.
  "$program" --script "$examples/demo.scn" --ticket-out demo.plist >demo.txt 2>&1 || fail "the demo did not run"
  start_dialog
  choose_item 166 121 2
  click_control 58 286
  settle
  choose_item 166 161 2
  user_and_account jsmith 4711
  settle
  click_control 499 450
  finish_cleanly
  cmp -s ticket.plist demo.plist || fail "the ticket differs from the demo's"
  grep -E '^(sync save|print|ticket|close)' demo.txt >expected.txt
  grep -E '^(sync save|print|ticket|close)' out.txt >got.txt
  diff expected.txt got.txt || fail "the printed lines differ from the demo's"
  ;;
extended_prompt)
  # Extended accounting asks at Print: the prompt is a window of its own, typed into, then OK.
  start_dialog
  open_extended_prompt
  [[ -n "$prompt" && "$prompt" != "$dialog" ]] || fail "the prompt has no window of its own"
  click_at "$prompt" 250 71
  xdotool type --delay 20 mtaylor
  click_at "$prompt" 250 135
  xdotool type --delay 20 A-7
  settle
  click_at "$prompt" 340 176
  finish_cleanly
  has_line "print: sent" || fail "the job was not sent"
  ticket_has com.orvan.Act.UID '"mtaylor"'
  ticket_has com.orvan.Act.AID '"A-7"'
  [[ -s ticket.plist ]] || fail "no ticket written"
  ;;
prompt_cancel)
  # Cancel in the prompt: the alert is a message window, the job is held, the dialog stays.
  start_dialog
  open_extended_prompt
  click_at "$prompt" 252 176
  wait_for 20 grep -q "^alert: " out.txt || fail "no alert"
  alert=$(xdotool search --sync --onlyvisible --name "^Alert$" | head -n 1)
  [[ -n "$alert" ]] || fail "the alert has no window"
  settle
  xdotool key --window "$alert" Return
  wait_for 20 has_line "print: held" || fail "the job was not held"
  settle
  exited && fail "the dialog closed after the held job"
  click_control 410 450
  finish_cleanly
  has_line "dialog: cancelled" || fail "Cancel did not cancel the dialog"
  has_line "print: sent" && fail "a job was sent"
  [[ -e ticket.plist ]] && fail "a ticket was written"
  ;;
key_filter)
  # A refused character and a key past the length limit ring the bell and leave the field as it was.
  start_dialog
  tallydex_defaults
  click_control 285 313
  xdotool type --delay 20 'ab<cd'
  click_control 285 345
  xdotool type --delay 20 123456789012345678901234567890123
  settle
  click_control 499 450
  finish_cleanly
  ticket_has com.orvan.Act.UID '"abcd"'
  ticket_has com.orvan.Act.AID '"12345678901234567890123456789012"'
  [[ $(count_lines beep) -eq 2 ]] || fail "$(count_lines beep) beeps, not 2"
  ;;
tab_return)
  # Tab and Shift-Tab move between the fields, Return presses Print.
  start_dialog
  tallydex_defaults
  click_control 285 313
  xdotool type --delay 20 u
  xdotool key Tab
  xdotool type --delay 20 a
  xdotool key shift+Tab
  xdotool type --delay 20 v
  xdotool key BackSpace BackSpace Left
  xdotool type --delay 20 xy
  xdotool key Left Delete
  settle
  xdotool key Return
  finish_cleanly
  ticket_has com.orvan.Act.UID '"x"'
  ticket_has com.orvan.Act.AID '"a"'
  ;;
escape)
  start_dialog
  xdotool mousemove --window "$dialog" 200 20 key Escape
  finish_cleanly
  diff <(printf 'initialize: 0\nopen: 0\ndialog: cancelled\nclose: 0\n') out.txt || fail "not a cancel"
  ;;
close_is_cancel)
  # Closing the dialog's window is Cancel, then Terminate; the ledger check holds (exit 0, not 4).
  start_dialog
  tallydex_defaults
  close_window "$dialog"
  finish_cleanly
  tail -n 2 out.txt | diff <(printf 'dialog: cancelled\nclose: 0\n') - || fail "closing was not a cancel"
  ;;
no_stale_pixels)
  # Extended accounting moves the account-ID controls and back: the window then shows the moved state,
  # and after the move back exactly what it showed before the move, with nothing left where the moved
  # controls stood.
  start_dialog
  choose_item 166 121 2
  away
  shoot window-before.png
  choose_item 166 121 3
  away
  shoot window-moved.png
  choose_item 166 121 2
  away
  shoot window-back.png
  differing=$(compare -metric AE window-before.png window-moved.png null: 2>&1)
  [[ "$differing" != "0" ]] || fail "the window does not show the move"
  differing=$(compare -metric AE window-before.png window-back.png diff-back.png 2>&1)
  [[ "$differing" == "0" ]] || fail "$differing pixels differ after the move back: see $work/diff-back.png"
  click_control 410 450
  finish_cleanly
  ;;
summary_pane)
  # The Summary pane per mode: leaving the panel is its Close, the pane shows GetSummaryText's pairs,
  # and coming back is its Open.
  start_dialog
  choose_pane 2
  wait_for 20 has_line 'summary: "Accounting" = "Disabled"' || fail "no summary with accounting off"
  shoot summary-off.png
  choose_pane 1
  choose_item 166 121 2
  choose_pane 2
  wait_for 20 has_line 'summary: "Accounting" = "Enabled"' || fail "no summary with Tallydex accounting"
  choose_pane 1
  click_control 410 450
  finish_cleanly
  diff <(printf '%s\n' 'initialize: 0' 'open: 0' 'close: 0' 'summary: "Accounting" = "Disabled"' 'open: 0' \
           'close: 0' 'summary: "Accounting" = "Enabled"' 'open: 0' 'dialog: cancelled' 'close: 0') out.txt ||
    fail "not the lines of the panes' switches"
  # The pane shows the text: dark pixels where the panel's popup stood, none of the panel's blue.
  [[ $(convert summary-off.png -crop 200x20+20+90 -threshold 50% -format "%[fx:mean]" info:) != 1 ]] ||
    fail "the Summary pane shows no text"
  ;;
help_page)
  # The help button opens the help book's page in the user's browser: here a stand-in browser that
  # notes the address it was given.
  mkdir -p data/applications config
  cat >data/applications/stand-in-browser.desktop <<DESKTOP
[Desktop Entry]
Type=Application
Name=Stand-in browser
Exec=sh -c 'echo "\$1" >"$work/opened"' browser %u
MimeType=text/html;
DESKTOP
  printf '[Default Applications]\ntext/html=stand-in-browser.desktop\n' >config/mimeapps.list
  start_dialog
  click_control 480 347
  wait_for 20 grep -q "^help: " out.txt || fail "no help line"
  wait_for 20 test -s opened || fail "no browser was asked to open the page"
  grep -q "/PrinterHelp.bundle/Contents/Resources/.*/Mac_topics/m_Accounting.htm" opened ||
    fail "the browser got $(cat opened)"
  click_control 410 450
  finish_cleanly
  ;;
command_line_queue)
  # --cups-queue names the printer in the window as it does in a script: the Kestrel queue's own PPD
  # decides, so no panel shows, and the sample Orvan printer is not the one offered first.
  start_spooler kestrel "$examples/kestrel.ppd"
  "$program" --window --cups-queue kestrel >out.txt 2>err.txt &
  dialog_pid=$!
  wait_for 20 has_line "open: -50" || fail "the Kestrel queue's dialog did not start: $(cat out.txt)"
  dialog=$(xdotool search --sync --onlyvisible --name "print-dialog" | head -n 1)
  [[ -n "$dialog" ]] || fail "no dialog window"
  [[ "$(xdotool getwindowname "$dialog")" == *kestrel* ]] || fail "the window is not titled for the queue"
  close_window "$dialog"
  finish_cleanly
  ;;
printer_labels)
  # The sample printer of a PPD file and a spooler queue of the same name read differently in the
  # printer popup: the queue with where it is and its spooler, the file's printer as that.
  start_spooler orvan "$here/../../tests/cups/queue.ppd"
  cupsd_stop "$spooler"
  set_location "$spooler" orvan "Room 2"
  cupsd_start "$spooler" >/dev/null || fail "the spooler did not start again"
  start_dialog
  open_printer_popup
  # The popup's menu is a window of its own: the screen is shot, at the dialog's place on it.
  import -window root screen.png 2>/dev/null || fail "no screenshot of the screen"
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  convert screen.png -crop "560x200+$X+$Y" +repage popup.png
  # The queue's row (the second; the first, chosen, has its mark after its text) says more than the
  # name both share: there is text after "orvan".
  convert popup.png -crop 160x24+140+93 +repage beside.png
  ink=$(convert beside.png -colorspace gray -threshold 50% -negate -format "%[fx:round(mean*w*h)]" info:)
  [[ $ink -gt 0 ]] || fail "the queue reads as the sample printer does, orvan alone: see $work/popup.png"
  xdotool key Escape
  settle
  click_control 410 450
  finish_cleanly
  ;;
printer_fetch_cancel)
  # The chosen queue's spooler takes the connection and never answers: the window goes on drawing and
  # answering while it waits (the row saying so appears, Escape is heard), the wait is stopped, the
  # printer before stays chosen and prints, and the fetch's thread ends with the dialog at once,
  # though the spooler still says nothing.
  start_spooler orvan "$here/../../tests/cups/queue.ppd"
  start_dialog
  shoot before.png
  # A stopped process takes no signal to end: it is let go on every way out.
  trap 'kill -CONT "$(spooler_pid)" 2>/dev/null; cleanup' EXIT
  kill -STOP "$(spooler_pid)"
  open_printer_popup
  click_at "$dialog" 100 105
  settle
  settle
  shoot waiting.png
  row_shown before.png waiting.png || fail "nothing was drawn while the spooler was waited for"
  xdotool key Escape
  wait_for 10 fetch_note || fail "Escape did not stop the wait"
  settle
  shoot stopped.png
  grep -qxF 'print-dialog: note: stopped waiting for the PPD of "orvan — Accounting test queue orvan (this computer)"; the printer stays "orvan (PPD file)"' err.txt ||
    fail "the note does not say which printer stays"
  # The row's OK (it has the focus) puts the dialog back as it was; Print prints with the sample printer.
  xdotool key Return
  settle
  click_control 499 450
  finish_cleanly
  [[ $(count_lines "initialize: 0") -eq 1 ]] || fail "another printer's dialog was made"
  has_line "print: sent" || fail "the sample printer did not print"
  ! grep -q "^job:" out.txt || fail "a job went to the queue whose wait was stopped"
  ;;
printer_fetch_password)
  # A chosen queue whose spooler asks who is printing: the password is asked in a window over the
  # dialog (never at the terminal), asked again after a wrong one, and then the queue's PPD arrives, its
  # dialog opens, and its job goes with the same password, not asked a third time.
  start_password_spooler
  start_dialog </dev/null
  open_printer_popup
  click_at "$dialog" 100 105
  answer_password_windows "wrong-$password" "$password"
  two_panels() { [[ $(count_lines "open: 0") -eq 2 ]]; }
  wait_for 20 two_panels || fail "the queue's dialog did not open with its PPD"
  settle
  # Had the job asked again, its password window would keep the dialog from ending.
  click_control 499 450
  finish_cleanly
  grep -qx "job: office-[0-9]*" out.txt || fail "the job did not reach the queue"
  ! grep -qF "$password" out.txt err.txt || fail "a password was written out"
  ;;
command_line_queue_password)
  # --cups-queue names a queue whose spooler asks who is printing: its PPD is asked for once the window
  # can ask for the password, before the dialog shows; the job goes with the same password.
  start_password_spooler
  "$program" --window --cups-queue office >out.txt 2>err.txt </dev/null &
  dialog_pid=$!
  answer_password_windows "$password"
  wait_for 20 has_line "open: 0" || fail "the queue's dialog did not open with its PPD"
  dialog=$(xdotool search --sync --onlyvisible --name "print-dialog" | head -n 1)
  settle
  click_control 499 450
  finish_cleanly
  grep -qx "job: office-[0-9]*" out.txt || fail "the job did not reach the queue"
  ;;
held_job_password)
  # The dialog the agent starts for a held job (no terminal) on a queue whose spooler asks who is
  # printing, for the PPD and for the job alike: the password is asked in a window before the dialog
  # shows, once, and the job's identifiers go into it and it is released with the same password.
  start_password_spooler /jobs
  echo "A page of another application's." >page.txt
  # Over the spooler's socket as the user, whom it knows by the socket's credentials.
  held=$(runuser -u "$user" -- lp -h "$spooler/cups.sock" -d office -H indefinite page.txt 2>lp.err |
    sed -n 's/^request id is office-\([0-9]*\) .*/\1/p')
  [[ -n $held ]] || fail "lp did not send the job: $(cat lp.err)"
  "$program" --window --cups-queue office --held-job "$held" >out.txt 2>err.txt </dev/null &
  dialog_pid=$!
  answer_password_windows "$password"
  wait_for 20 has_line "open: 0" || fail "the job's dialog did not open with the queue's PPD"
  dialog=$(xdotool search --sync --onlyvisible --name "print-dialog" | head -n 1)
  [[ -n "$dialog" ]] || fail "no dialog window"
  settle
  # Had the release asked again, its password window would keep the dialog from ending.
  print_identified
  finish_cleanly
  released() { lpstat -h "$spooler/cups.sock" -W completed -o office | grep -q "^office-$held "; }
  wait_for 20 released || fail "the job was not released: $(lpstat -h "$spooler/cups.sock" -o office)"
  "$JOB_ATTRIBUTES" "$spooler/cups.sock" "$held" >attributes.txt || fail "the job's attributes cannot be read"
  grep -qx 'job-accounting-user-id (nameWithoutLanguage) = jsmith' attributes.txt ||
    fail "the job was released without its identifiers: $(cat attributes.txt)"
  ! grep -qF "$password" out.txt err.txt || fail "a password was written out"
  ;;
printer_fetch_failed)
  # The chosen queue's spooler has gone by the time it is asked for the PPD: the queue stays chosen, its
  # dialog meets a printer without a PPD, and the row under the bar says so in the window, with why.
  start_spooler orvan "$here/../../tests/cups/queue.ppd"
  start_dialog
  shoot before.png
  cupsd_stop "$spooler"
  open_printer_popup
  click_at "$dialog" 100 105
  fetch_failed() { grep -q "^print-dialog: queue orvan: cannot reach the spooler" err.txt; }
  wait_for 20 fetch_failed || fail "the failed fetch was not told"
  settle
  shoot failed.png
  row_shown before.png failed.png || fail "the window does not say that the PPD could not be had: see $work/failed.png"
  close_window "$dialog"
  finish_cleanly
  [[ $(count_lines "initialize: -9700") -eq 1 ]] || fail "the queue's dialog did not meet a printer without a PPD"
  ;;
printer_switch)
  # A spooler queue of another maker in the printer popup: choosing it ends the Orvan printer's
  # extension instance and starts one for the queue's PPD, which shows no panel; choosing the Orvan
  # printer again brings the panel back.
  start_spooler kestrel "$examples/kestrel.ppd"
  start_dialog
  choose_item 166 121 2
  click_at "$dialog" 240 25
  settle
  click_at "$dialog" 100 105
  wait_for 20 has_line "open: -50" || fail "the Kestrel printer's dialog did not start"
  settle
  away
  shoot kestrel.png
  # Where the panel's accounting popup stands for the Orvan printer, the window's own background shows.
  [[ "$(pixel kestrel.png 376 160)" == "$(pixel kestrel.png 545 300)" ]] || fail "a panel shows for the Kestrel printer"
  click_at "$dialog" 240 25
  settle
  click_at "$dialog" 100 73
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the Orvan printer's panel did not open again"
  settle
  away
  shoot orvan.png
  [[ "$(pixel orvan.png 376 160)" != "$(pixel orvan.png 545 300)" ]] || fail "no panel for the Orvan printer"
  click_control 410 450
  finish_cleanly
  diff <(printf '%s\n' 'initialize: 0' 'open: 0' 'sync save: 0' 'close: 0' 'initialize: 0' 'open: -50' 'sync save: 0' \
           'close: 0' 'initialize: 0' 'open: 0' 'dialog: cancelled' 'close: 0') out.txt ||
    fail "not the printing system's sequence for a printer switch"
  ;;
queue_print)
  # Print with a spooler's queue chosen sends the job there, as --cups-queue does; the queue's PPD
  # comes from the spooler.
  start_spooler office "$here/../../tests/cups/queue.ppd"
  start_dialog
  click_at "$dialog" 240 25
  settle
  click_at "$dialog" 100 105
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the queue's dialog did not open its panel"
  settle
  click_control 499 450
  finish_cleanly
  has_line "print: sent" || fail "the job was not sent"
  grep -qx "job: office-[0-9]*" out.txt || fail "the job did not reach the queue"
  ;;
picture)
  # The README's picture of the window (scripts/pictures): the road of one job just before Print.
  start_dialog
  tallydex_defaults
  user_and_account jsmith 4711
  xdotool mousemove --window "$dialog" 520 470
  sleep 0.5
  shoot window.png
  click_control 410 450
  finish_cleanly
  ;;
german)
  # The dialog around the German panel speaks German: its title, the pane popup's items (the panel's title
  # as the extension gives it, then the Summary) and its own Print and Cancel buttons, which the window
  # shows otherwise than the English window does.
  start_dialog
  away
  shoot window-en.png
  xdotool key Escape
  finish_cleanly
  start_dialog --language de
  title=$(xdotool getwindowname "$dialog")
  [[ "$title" == "Auf orvan drucken — print-dialog" ]] || fail "the window's title is \"$title\""
  away
  shoot window.png
  # The buttons' row: 370..540 across, 440..460 down in the port, below the bar.
  convert window.png -crop "170x20+370+$((440 + $(area_top)))" +repage buttons-de.png
  convert window-en.png -crop "170x20+370+$((440 + $(area_top)))" +repage buttons-en.png
  differing=$(compare -metric AE buttons-de.png buttons-en.png null: 2>&1)
  [[ "$differing" != "0" ]] || fail "the German buttons are shown as the English ones"
  choose_pane 2
  wait_for 20 has_line 'summary: "Abrechnung" = "Ausgeschaltet"' || fail "no summary from the German pane popup"
  choose_pane 1
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the panel did not come back from the German pane popup"
  click_control 410 450
  finish_cleanly
  has_line "dialog: cancelled" || fail "Abbrechen did not cancel the dialog"
  ;;
hidpi)
  # On a screen of two pixels a point the window is drawn with twice the pixels, not enlarged: the
  # text's ink keeps solid pixels (an enlarged 1x picture is smoothed into greys, keeping almost none).
  start_dialog
  away
  shoot window-1x.png
  xdotool key Escape
  finish_cleanly
  export GDK_SCALE=2
  start_dialog
  xdotool mousemove --window "$dialog" 1090 600
  settle
  shoot window.png
  [[ $(convert window.png -format "%w" info:) -eq 1120 ]] || fail "the window is not drawn at twice the pixels"
  ink() { convert "$1" -colorspace gray -threshold 25% -negate -format "%[fx:round(mean*w*h)]" info:; }
  ink1=$(ink window-1x.png)
  ink2=$(ink window.png)
  [[ $ink2 -ge $((3 * ink1)) ]] || fail "the text is blurred: $ink2 solid ink pixels at 2x for $ink1 at 1x"
  # And it is the same window: shrunk back, it is close to the 1x one, in the part that a screen of
  # 560 points shows without scrolling (the rest scrolls, the buttons' row stays below).
  convert window.png -filter box -resize 50% -crop 560x400+0+0 +repage shrunk.png
  convert window-1x.png -crop 560x400+0+0 +repage top-1x.png
  close=$(compare -metric RMSE shrunk.png top-1x.png null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  [[ "$close" =~ ^[0-9.e-]+$ ]] || fail "the windows cannot be compared: $close"
  awk -v e="$close" 'BEGIN { exit !(e < 0.08) }' || fail "the 2x window is not the 1x one (RMSE $close)"
  xdotool key Escape
  finish_cleanly
  ;;
small_screen)
  # At scale 2 on a screen of 1280x1024 pixels (512 points down, fewer than the dialog's 530 and its
  # frame): the window fits the screen, the panel scrolls, and Print stays in sight at the window's
  # foot, 30 points up. The case's own server, of that size, replaces the shared one.
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  exec 4<> <(:)
  Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp >xvfb-small.log 2>&1 &
  xvfb_pid=$!
  display=""
  for _ in $(seq 100); do
    read -r -t 0.1 display <&4 && break
  done
  [[ -n "$display" ]] || fail "the small screen's server did not start: $(tail -n 3 xvfb-small.log)"
  export DISPLAY=":$display" GDK_SCALE=2
  start_dialog
  shoot window.png
  height=$(convert window.png -format "%h" info:)
  [[ $height -le 1024 ]] || fail "the window is $height pixels high, higher than the screen"
  click_at "$dialog" 998 $((height - 60))
  finish_cleanly
  has_line "print: sent" || fail "Print is not where the window's foot shows it"
  ;;
clipboard)
  # Ctrl-A and Ctrl-X cut the user ID, which is typed again shorter; Ctrl-V pastes what was cut into
  # the account ID.
  start_dialog
  tallydex_defaults
  click_control 285 313
  xdotool type --delay 20 jsmith4711
  xdotool key ctrl+a ctrl+x
  xdotool type --delay 20 jsmith
  click_control 285 345
  xdotool key ctrl+v
  settle
  click_control 499 450
  finish_cleanly
  ticket_has com.orvan.Act.UID '"jsmith"'
  ticket_has com.orvan.Act.AID '"jsmith4711"'
  ;;
masked_copy)
  # Ctrl-C copies nothing out of a masked field: the clipboard keeps what it had (here nothing).
  start_dialog
  open_extended_prompt
  click_at "$prompt" 250 71
  xdotool type --delay 20 mtaylor
  click_at "$prompt" 250 135
  xdotool type --delay 20 secret
  xdotool key ctrl+a ctrl+c
  click_at "$prompt" 250 71
  xdotool key ctrl+a ctrl+v
  settle
  click_at "$prompt" 340 176
  finish_cleanly
  # Nothing was copied out of the masked account ID: pasting left the user ID as it was.
  ticket_has com.orvan.Act.UID '"mtaylor"'
  ticket_has com.orvan.Act.AID '"secret"'
  has_line "print: sent" || fail "the job was not sent"
  ;;
dead_key)
  # A dead key and the letter after it arrive as the one character they make, judged by the key
  # filter as one key: refused once, with one bell.
  start_dialog
  tallydex_defaults
  click_control 285 313
  xdotool type --delay 20 a
  xdotool key dead_acute e
  xdotool type --delay 20 b
  click_control 285 345
  xdotool type --delay 20 1
  settle
  click_control 499 450
  finish_cleanly
  ticket_has com.orvan.Act.UID '"ab"'
  [[ $(count_lines beep) -eq 1 ]] || fail "$(count_lines beep) beeps for one composed character"
  ;;
paste_after_prompt_gone)
  # A clipboard that answers only after the prompt it was asked in has gone: the read goes with the
  # prompt, and its text, when it comes, lands nowhere; the dialog goes on.
  start_dialog
  open_extended_prompt
  python3 "$here/slow_clipboard.py" pasted "$(awk -v p="$patience" 'BEGIN { print 2 * p }')" >owner.txt 2>&1 &
  owner_pid=$!
  wait_for 20 grep -qx owned owner.txt || fail "the clipboard was not taken: $(cat owner.txt)"
  click_at "$prompt" 250 71
  xdotool key ctrl+v
  xdotool key Escape
  wait_for 20 grep -q "^alert: " out.txt || fail "no alert"
  alert=$(xdotool search --sync --onlyvisible --name "^Alert$" | head -n 1)
  xdotool key --window "$alert" Return
  wait_for 20 has_line "print: held" || fail "the job was not held"
  # The clipboard answers now.
  sleep "$(awk -v p="$patience" 'BEGIN { print 3 * p }')"
  exited && fail "the dialog ended when the clipboard answered"
  kill "$owner_pid"
  click_control 410 450
  finish_cleanly
  has_line "dialog: cancelled" || fail "Cancel did not cancel the dialog"
  ;;
keyboard)
  # The keys alone: the window opens with the focus on its first control, the printer popup; Tab
  # reaches the panel's popup past the pane popup, Space opens it and Return takes the item the arrows
  # went to; an arrow moves within the radio group; a label's mnemonic (Alt and
  # the letter underlined in it: E in "User ID:", whose U "Use these identifiers" has) focuses its
  # field; Return in the field prints.
  start_dialog
  xdotool key Tab Tab
  settle
  xdotool key space
  settle
  xdotool key Down Return
  settle
  xdotool key Tab
  settle
  xdotool key Down
  settle
  xdotool key alt+e
  settle
  xdotool type --delay 20 jsmith
  settle
  xdotool key Return
  finish_cleanly
  has_line "print: sent" || fail "Return did not print"
  ticket_has com.orvan.Act.On 2
  ticket_has com.orvan.Act.UID '"jsmith"'
  ;;
return_after_popup)
  # The printer popup chosen with the mouse keeps the focus, and Return then prints rather than
  # opening it again.
  start_dialog
  click_at "$dialog" 240 25
  settle
  click_at "$dialog" 100 73
  settle
  xdotool key Return
  finish_cleanly
  has_line "print: sent" || fail "Return did not print"
  ;;
display_gone)
  # The display goes away while the dialog is open: one line saying so, exit status 7.
  start_dialog
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  finish
  [[ $status -eq 7 ]] || fail "exit status $status, not 7"
  grep -qx "print-dialog: the display went away; the dialog closed without printing" err.txt ||
    fail "no message saying the display went away"
  ;;
agent_window)
  # The agent's window for other applications' held jobs, in German: its title names the job (escaped:
  # the spooler itself takes no control character in a name) and the queue; closing the window leaves the job held and says so,
  # Escape cancels the next job.
  start_spooler office "$here/../../tests/cups/queue.ppd"
  lpadmin -p office -o job-hold-until-default=indefinite || fail "the queue cannot be made to hold its jobs"
  echo "A page of another application's." >page.txt
  submit() { lp -d office -t "$1" page.txt | sed -n 's/^request id is office-\([0-9]*\) .*/\1/p'; }
  kept=$(submit 'Bericht\März.pdf')
  dropped=$(submit "Entwurf")
  [[ -n $kept && -n $dropped ]] || fail "lp did not send the jobs"
  "$program" --agent --agent-jobs 2 --agent-wait 1 --window --language de >out.txt 2>err.txt &
  dialog_pid=$!
  wait_for 20 has_line "open: 0" || fail "the agent's dialog did not open"
  dialog=$(xdotool search --sync --onlyvisible --name "print-dialog" | head -n 1)
  settle
  title=$(xdotool getwindowname "$dialog")
  [[ $title == '„Bericht\\März.pdf“ auf office drucken — print-dialog' ]] || fail "the window's title is \"$title\""
  close_window "$dialog"
  wait_for 20 has_line "agent: office-$kept left held" || fail "closing the window did not leave the job held"
  dialog=$(xdotool search --sync --onlyvisible --name "„Entwurf“ auf office drucken" | head -n 1)
  [[ -n $dialog ]] || fail "no window for the next job"
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the next job's dialog did not open"
  settle
  xdotool mousemove --window "$dialog" 200 20 key Escape
  finish_cleanly
  has_line "agent: office-$dropped cancelled" || fail "Escape did not cancel the job"
  lpstat -o office | grep -q "^office-$kept " || fail "the job left held is gone: $(lpstat -o office)"
  lpstat -o office | grep -q "^office-$dropped " && fail "the cancelled job is still there"
  grep -q '^print-dialog' err.txt && fail "the agent told of a problem"
  ;;
job_refused)
  # A queue that demands the identifiers refuses a job without them: a window says why over the dialog,
  # which stays open; the user dismisses it, turns Tallydex on with both identifiers, and prints again.
  start_billing_spooler
  start_queue_dialog billing
  press_in_dialog Return
  wait_for 20 has_line "job: failed" || fail "no line for the refused job"
  expect_not_printed
  settle
  import -window "$message" refused.png 2>/dev/null || fail "no screenshot of the message"
  grep -q "^print-dialog: cannot send the job to queue billing: queue billing demands" err.txt ||
    fail "the reason is not on standard error"
  xdotool key Return
  wait_for 20 eval '! shown_titled "Not Printed" >/dev/null' || fail "the message stayed"
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the dialog did not open again for the queue"
  settle
  print_identified
  finish_cleanly
  grep -qx "job: billing-[0-9]*" out.txt || fail "the job printed again did not reach the queue"
  ticket_has com.orvan.Act.UID '"jsmith"'
  [[ $(count_lines "job: failed") -eq 1 ]] || fail "not one failed job"
  # The dialog opened again is made with the PPD the first one had.
  [[ $(ppd_asked billing) -eq 1 ]] || fail "the spooler was asked for the PPD $(ppd_asked billing) times, not once"
  ;;
job_rejected)
  # A queue that rejects jobs (cupsreject): the job fails when sent, a window says so, and the dialog
  # stays on the queue with the job's settings; a second Print fails the same way; Cancel then ends the
  # run with the spooler's status, 5, since the job the user printed is not printed.
  start_billing_spooler
  cupsreject -r "paper jam" office || fail "cupsreject failed"
  start_queue_dialog office
  tallydex_defaults
  user_and_account jsmith 4711
  settle
  press_in_dialog Return
  wait_for 20 has_line "job: failed" || fail "no line for the rejected job"
  expect_not_printed
  settle
  import -window "$message" rejected.png 2>/dev/null || fail "no screenshot of the message"
  xdotool key Return
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the dialog did not open again"
  settle
  shoot again.png
  press_in_dialog Return
  wait_for 20 [ "$(count_lines "job: failed")" -eq 2 ] || fail "the second Print did not fail as the first"
  expect_not_printed
  xdotool key Return
  wait_for 20 [ "$(count_lines "open: 0")" -eq 3 ] || fail "the dialog did not open the third time"
  settle
  press_in_dialog Escape
  finish
  [[ $status -eq 5 ]] || fail "exit status $status, not 5"
  has_line "dialog: cancelled" || fail "no cancel line"
  grep -q "^job: office-" out.txt && fail "a job reached the queue"
  [[ $(ppd_asked office) -eq 1 ]] || fail "the spooler was asked for the PPD $(ppd_asked office) times, not once"
  [[ $(grep -c "^print-dialog: cannot send the job to queue office" err.txt) -eq 2 ]] ||
    fail "the two failures are not both on standard error"
  # The second job had the first's settings: the new dialog opened on them.
  [[ $(grep -c '^ticket com.orvan.Act.UID = "jsmith"$' out.txt) -eq 2 ]] || fail "the second job lost the settings"
  # In German the window speaks German.
  start_queue_dialog office --language de
  press_in_dialog Return
  message=$(titled_window "Nicht gedruckt")
  [[ -n "$message" ]] || fail "no German window says that the job was not printed"
  settle
  import -window "$message" rejected-de.png 2>/dev/null || fail "no screenshot of the German message"
  xdotool key Return
  wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the German dialog did not open again"
  settle
  press_in_dialog Escape
  finish
  [[ $status -eq 5 ]] || fail "exit status $status, not 5 (German)"
  ;;
pipe_retry)
  # The document comes through a named pipe, whose writer writes it once and closes. The queue rejects
  # the first job once the pipe has given (the first part of) the document; the queue is opened again
  # and the job printed again must hold the same bytes, though the pipe has nothing left to give of
  # what it gave: a small document the pipe gave whole, and one larger than the pipe holds, whose writer
  # still waits to write the rest. What the pipe gave is kept in a file of the dialog's own (mode 0600)
  # that has no name in the temporary folder, so that nothing of it is left there on any way out.
  start_billing_spooler
  mkdir tmp
  export TMPDIR=$work/tmp
  writer=""
  trap '[[ -n $writer ]] && kill "$writer" 2>/dev/null; cleanup' EXIT
  for size in 4000 300000; do
    yes "A line of the page that comes through a pipe, $size bytes in all." | head -c "$size" >page.txt
    rm -f page.pipe
    mkfifo page.pipe || fail "no pipe"
    cupsreject -r "paper jam" office || fail "cupsreject failed"
    cat page.txt >page.pipe &
    writer=$!
    start_queue_dialog office --document page.pipe
    press_in_dialog Return
    wait_for 20 has_line "job: failed" || fail "no line for the rejected job ($size bytes)"
    expect_not_printed
    # The copy's mode while the dialog is open; it is judged once the job's bytes are.
    copy_mode=none
    for fd in /proc/"$dialog_pid"/fd/*; do
      [[ $(readlink "$fd") == "$work/tmp/print-dialog-pipe-"*" (deleted)" ]] && copy_mode=$(stat -L -c %a "$fd")
    done
    ls tmp | grep -q "^print-dialog-pipe-" && fail "the copy has a name in the temporary folder: $(ls tmp)"
    cupsaccept office || fail "cupsaccept failed"
    xdotool key Return
    wait_for 20 [ "$(count_lines "open: 0")" -eq 2 ] || fail "the dialog did not open again ($size bytes)"
    settle
    press_in_dialog Return
    finish_cleanly
    wait "$writer"
    writer=""
    job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' out.txt)
    [[ -n $job ]] || fail "the job printed again did not reach the queue ($size bytes)"
    held=$spooler/spool/$(printf 'd%05d-001' "$job")
    cmp -s page.txt "$held" || fail "the job printed again holds $(stat -c %s "$held" 2>/dev/null || echo no) bytes, not the $size the pipe gave, or others"
    [[ $copy_mode == 600 ]] || fail "the copy of what the pipe gave has mode $copy_mode, not 600 ($size bytes)"
    [[ $(count_lines "job: failed") -eq 1 ]] || fail "not one failed job ($size bytes)"
    grep -q "^print-dialog: cannot send the job to queue office: .*is not accepting jobs" err.txt ||
      fail "the rejection is not on standard error ($size bytes)"
    grep -q "pipe" err.txt && fail "a problem with the pipe was told ($size bytes)"
  done
  [[ -z $(ls -A tmp) ]] || fail "the dialog left files in the temporary folder: $(ls -A tmp)"
  ;;
help_no_browser)
  # Help on a desktop where no browser is set up: a window says so; the dialog goes on.
  export XDG_DATA_DIRS=$work/no-applications
  start_dialog
  click_control 480 347
  wait_for 20 grep -q "^help: " out.txt || fail "no help line"
  message=$(titled_window "Help")
  [[ -n "$message" ]] || fail "no window says that the help page cannot be shown"
  settle
  import -window "$message" no-browser.png 2>/dev/null || fail "no screenshot of the message"
  grep -q "^print-dialog: the help page cannot be shown in a browser: no web browser is set up" err.txt ||
    fail "the reason is not on standard error"
  xdotool key Return
  settle
  press_in_dialog Escape
  finish_cleanly
  has_line "dialog: cancelled" || fail "the dialog did not go on after the message"
  ;;
help_browser_output)
  # The browser writes to its standard output and error: none of it lands among the dialog's lines or
  # on its standard error; it is in the browser's log in the user's cache folder.
  export XDG_DATA_DIRS=$work/no-applications XDG_CACHE_HOME=$work/cache
  mkdir -p data/applications config bin
  cat >bin/noisy-browser <<'BROWSER'
#!/bin/sh
echo "browser says: $1"
echo "browser complains" >&2
echo "$1" >"$OPENED"
BROWSER
  chmod +x bin/noisy-browser
  export PATH=$work/bin:$PATH OPENED=$work/opened
  printf '[Desktop Entry]\nType=Application\nName=Noisy browser\nExec=noisy-browser %%u\nMimeType=text/html;\n' \
    >data/applications/noisy-browser.desktop
  printf '[Default Applications]\ntext/html=noisy-browser.desktop\n' >config/mimeapps.list
  start_dialog
  click_control 480 347
  wait_for 20 test -s opened || fail "the browser was not started"
  settle
  press_in_dialog Escape
  finish_cleanly
  grep -q "browser" out.txt && fail "the browser's output is among the dialog's lines"
  grep -q "browser" err.txt && fail "the browser's output is on the dialog's standard error"
  grep -q "browser says: .*/m_Accounting.htm" cache/print-dialog/browser.log || fail "the browser's output is not in its log"
  grep -q "browser complains" cache/print-dialog/browser.log || fail "the browser's errors are not in its log"
  ;;
prompt_title)
  # Each prompt's title bar shows its nib window's title in the dialog's language, not the window's name
  # (Tallydex, Accounting); its Cancel's alert is titled in that language too. The mode popup's left edge
  # moves with the length of its label; item 2 is Tallydex, 3 extended accounting.
  for row in "en|2|Tallydex|Tallydex Accounting|Alert|166" "en|3|Accounting|Extended Accounting|Alert|166" \
    "de|2|Tallydex|Tallydex-Abrechnung|Warnung|166" "de|3|Accounting|Erweiterte Abrechnung|Warnung|166" \
    "fr|2|Tallydex|Comptabilité Tallydex|Alerte|202" "fr|3|Accounting|Comptabilité étendue|Alerte|202"; do
    IFS='|' read -r language mode name title alert_title popup_left <<<"$row"
    start_dialog --language "$language"
    choose_item "$popup_left" 121 "$mode"
    click_control 499 450
    wait_for 20 has_line "modal: $name" || { shoot no-prompt.png; fail "no prompt ($row)"; }
    prompt=$(titled_window "$title")
    [[ -n "$prompt" ]] || fail "no prompt titled $title: $(xdotool search --onlyvisible --name . getwindowname %@ | tr '\n' ' ')"
    wait_for 5 focused_on "$prompt" || fail "the prompt $title does not have the keyboard"
    xdotool key Escape
    alert=$(titled_window "$alert_title")
    [[ -n "$alert" ]] || fail "no alert titled $alert_title ($row)"
    wait_for 5 focused_on "$alert" || fail "the alert does not have the keyboard ($row)"
    xdotool key Return
    settle
    press_in_dialog Escape
    finish_cleanly
  done
  ;;
prompt_focus_none | prompt_focus_openbox | prompt_focus_xfwm4)
  # Under each window manager (and none): the prompt opens centred over the dialog; its Cancel's alert
  # shows with the prompt gone from the screen, and once the alert is dismissed the keys reach the
  # dialog again (Escape cancels it), with no click to give it the focus.
  start_window_manager "${case_name#prompt_focus_}"
  start_dialog
  choose_item 166 121 3
  click_control 499 450
  wait_for 20 has_line "modal: Accounting" || fail "no prompt"
  prompt=$(prompt_window)
  settle
  centred_over "$prompt" "$dialog" 40 ||
    fail "the prompt is not centred over the dialog: $(window_centre "$prompt") against $(window_centre "$dialog")"
  wait_for 5 focused_on "$prompt" || fail "the prompt does not have the keyboard: focus on $(xdotool getwindowfocus)"
  xdotool key Escape
  alert=$(titled_window Alert)
  [[ -n "$alert" ]] || fail "no alert"
  settle
  shown_titled "Extended Accounting" >/dev/null && fail "the cancelled prompt shows under its alert"
  centred_over "$alert" "$dialog" 60 || fail "the alert is not over the dialog: $(window_centre "$alert") against $(window_centre "$dialog")"
  shoot under-alert.png
  wait_for 5 focused_on "$alert" || fail "the alert does not have the keyboard: focus on $(xdotool getwindowfocus)"
  xdotool key Return
  wait_for 20 has_line "print: held" || fail "the job was not held"
  settle
  # The pointer away from every window: the keys go where the focus is, not where the pointer rests.
  xdotool mousemove 1275 1115
  settle
  xdotool key Escape
  wait_for 20 exited || fail "Escape after the alert did not reach the dialog: focus on $(xdotool getwindowfocus), the dialog is $dialog"
  finish_cleanly
  has_line "dialog: cancelled" || fail "not cancelled"
  ;;
a11y_* | keyboard_* | look_*)
  # The window as a screen reader and a keyboard user meet it, and under the desktop's looks.
  source "$here/a11y_cases.sh"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "passed: $case_name"
