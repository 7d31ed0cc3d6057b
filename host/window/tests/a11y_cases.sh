# The window as a screen reader and a keyboard user meet it, and under the desktop's looks: the cases
# a11y_*, keyboard_* and look_* of window_test.sh, sourced by it with its helpers (start_dialog, finish,
# fail, settle, shoot, ticket_has, ...). Each case reads the window through its own private
# accessibility bus (a11y_bus.sh) with pyatspi (a11y_reader.py); a11y/ holds what each state must show.

source "$here/a11y_bus.sh"
expected=$here/a11y
trap 'a11y_bus_stop; cleanup' EXIT

# The screen the case asks for: the shared part's server is replaced by one of that size, which keeps
# what is set on its root window (the desktop's resources) when its last client goes (-noreset).
use_screen() {  # use_screen WIDTHxHEIGHT
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  exec 3<> <(:)
  Xvfb -displayfd 3 -noreset -screen 0 "$1x24" -nolisten tcp >xvfb.log 2>&1 &
  xvfb_pid=$!
  local number=""
  read -r -t 10 number <&3 || fail "Xvfb did not start again: $(tail -n 3 xvfb.log | tr '\n' ' ')"
  export DISPLAY=":$number"
  screen_size=$1
}
screen_size=1280x1120

# The accessibility bus (once a case), then the dialog on it, found there by its window's title.
start_read_dialog() {
  [[ -n "$a11y_bus_pid" ]] || a11y_bus_start >bus.txt || fail "$(cat bus.txt)"
  start_dialog "$@"
  title=$(xdotool getwindowname "$dialog")
  reader wait "$title" >wait.txt || { reader dump >tree.json; fail "$(cat wait.txt)"; }
}
reader() { "$A11Y_PYTHON" "$here/a11y_reader.py" "$dialog_pid" "$@"; }
# The window named against one of a11y/'s lists; its tree is kept beside the case's output.
expect_tree() {  # expect_tree TITLE LIST
  reader dump "$1" >"tree-${2%.txt}.json"
  reader expect "$1" "$expected/$2" >failures.txt || fail "$2 is not what the window shows:
$(cat failures.txt)
(the tree: $work/tree-${2%.txt}.json)"
}
expect_cycle() {  # expect_cycle TITLE LIST
  reader cycle "$1" "$expected/$2" >failures.txt || fail "$(cat failures.txt)"
}
# What went wrong, with the window's tree as it stood kept beside the case's output.
reader_failed() {  # reader_failed TITLE
  reader dump "$1" >tree-failed.json
  fail "$(cat failures.txt) (the tree: $work/tree-failed.json)"
}
focus_on() {  # focus_on TITLE ROLE NAME
  reader focus "$@" >failures.txt || reader_failed "$1"
}
press() {  # press TITLE ROLE NAME
  reader press "$@" >failures.txt || reader_failed "$1"
}
choose() {  # choose TITLE POPUP ITEM
  reader choose "$@" >failures.txt || reader_failed "$1"
  settle
}
focused_is() {  # focused_is TITLE "ROLE|NAME"
  local now
  now=$(reader focused "$1")
  [[ "$now" == "$2" ]] || fail "the focus is on $now, not $2"
}
# The prompt that Print opens over the dialog, by the modal line: its title on the bus in $prompt_title.
wait_prompt() {  # wait_prompt NIB-NAME
  wait_for 20 has_line "modal: $1" || fail "no prompt"
  prompt_title=$(reader other "$title") || fail "$prompt_title"
  settle
}
# Tab, Tab, ... until the control has the focus; keys alone, the reader only looks.
tab_to() {  # tab_to TITLE ROLE NAME
  local _
  for _ in $(seq 30); do
    [[ "$(reader focused "$1")" == "$2|$3" ]] && return 0
    xdotool key Tab
    settle
  done
  fail "Tab never reached $2 $3 (the focus: $(reader focused "$1"))"
}
# The lines of a job as the demo's scenario prints them.
same_as_demo() {
  "$program" --script "$examples/demo.scn" --ticket-out demo.plist >demo.txt 2>&1 || fail "the demo did not run"
  cmp -s ticket.plist demo.plist || fail "the ticket differs from the demo's"
  grep -E '^(sync save|print|ticket|close)' demo.txt >expected.txt
  grep -E '^(sync save|print|ticket|close)' out.txt >got.txt
  diff expected.txt got.txt || fail "the printed lines differ from the demo's"
}

a11y_case=${case_name#a11y_}
case $case_name in
a11y_panel_*)
  # The panel in each accounting mode, started from a ticket that holds the mode: every control with
  # its role, its name (a field's by its label), its state and what it holds.
  case $a11y_case in
  panel_off) settings=() ;;
  panel_tallydex_prompt) settings=(--settings "$examples/tallydex_prompt.plist") ;;
  panel_tallydex_defaults) settings=(--settings "$examples/demo_job.plist") ;;
  panel_extended_prompt) settings=(--settings "$expected/extended_prompt.plist") ;;
  panel_extended_defaults) settings=(--settings "$examples/settings.plist") ;;
  *) fail "no such case" ;;
  esac
  start_read_dialog "${settings[@]}"
  expect_tree "$title" "$a11y_case.txt"
  press "$title" "push button" Cancel
  finish_cleanly
  has_line "dialog: cancelled" || fail "Cancel did not cancel the dialog"
  ;;
a11y_prompt_*)
  # Each prompt, its identifiers typed: the Tallydex one with the user ID unmasked in the panel first (a
  # plain field and a password field), the extended one with both masked (two password fields). Each
  # field is named by its label, and no password field exposes its text.
  case $a11y_case in
  prompt_tallydex) settings=$examples/tallydex_prompt.plist nib=Tallydex user_role=text user=jdoe account=s3cret ;;
  prompt_extended) settings=$expected/extended_prompt.plist nib=Accounting user_role="password text" user=mtaylor account=A-7 ;;
  *) fail "no such case" ;;
  esac
  start_read_dialog --settings "$settings"
  if [[ $user_role == text ]]; then
    focus_on "$title" "check box" "Mask the user ID as it is typed"
    xdotool key space
    settle
  fi
  press "$title" "push button" Print
  wait_prompt "$nib"
  focus_on "$prompt_title" "$user_role" "User ID:"
  xdotool type --delay 20 "$user"
  [[ $nib == Tallydex ]] && choose "$prompt_title" "Account type:" Project
  focus_on "$prompt_title" "password text" "Account ID:"
  xdotool type --delay 20 "$account"
  settle
  expect_tree "$prompt_title" "$a11y_case.txt"
  press "$prompt_title" "push button" OK
  finish_cleanly
  has_line "print: sent" || fail "the job was not sent"
  ticket_has com.orvan.Act.UID "\"$user\""
  ticket_has com.orvan.Act.AID "\"$account\""
  [[ $nib == Tallydex ]] && ticket_has com.orvan.Act.AT 3
  ;;
a11y_job)
  # The demo's job done as a screen reader's user does it, no pointer: each control found on the bus,
  # given the focus, and worked with its own action or the keys.
  start_read_dialog
  choose "$title" "Accounting:" "Tallydex accounting"
  focus_on "$title" "radio button" "Use these identifiers for every job:"
  xdotool key space
  settle
  choose "$title" "Account type:" Department
  focus_on "$title" text "User ID:"
  xdotool type --delay 20 jsmith
  focus_on "$title" text "Account ID:"
  xdotool type --delay 20 4711
  settle
  expect_tree "$title" panel_tallydex_defaults.txt
  press "$title" "push button" Print
  finish_cleanly
  same_as_demo
  ;;
keyboard_*)
  # One job in each mode with the keys alone, in English and in German: Tab goes round every enabled
  # control in reading order, Space opens a popup and the arrows and Return choose in it, Return
  # prints from wherever the focus is outside an open popup. Nothing but keys reaches the window; the
  # reader only looks where the focus is.
  mode=${case_name#keyboard_}
  language=${mode##*_}
  mode=${mode%_*}
  if [[ $language == de ]]; then
    export LC_ALL=de_DE.UTF-8
    accounting="Abrechnung:" tallydex="Tallydex-Abrechnung" extended="Erweiterte Abrechnung"
    print="Drucken" type="Kontotyp:" department="Abteilung"
  else
    accounting="Accounting:" tallydex="Tallydex accounting" extended="Extended accounting"
    print="Print" type="Account type:" department="Department"
  fi
  start_read_dialog
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  expect_cycle "$title" "order_off_$language.txt"
  # The popup: Space opens it, Down goes to the next item, Return chooses it; Return once more prints
  # from the popup now closed.
  popup_down() {  # popup_down N: the Nth item after the chosen one
    tab_to "$title" "combo box" "${accounting%:}"
    xdotool key space
    settle
    local _
    for _ in $(seq "$1"); do
      xdotool key Down
      settle
    done
    xdotool key Return
    settle
  }
  case $mode in
  off)
    tab_to "$title" "push button" "$print"
    xdotool key Return
    finish_cleanly
    ticket_has com.orvan.Act.On 1
    ;;
  tallydex | extended)
    if [[ $mode == tallydex ]]; then steps=1 chosen=$tallydex nib=Tallydex; else steps=2 chosen=$extended nib=Accounting; fi
    popup_down "$steps"
    reader expect "$title" /dev/stdin >failures.txt <<<"partial
combo box | $accounting | focused | =$chosen" ||
      fail "the popup did not choose $chosen: $(cat failures.txt)"
    [[ $language == en ]] && expect_cycle "$title" order_panel_prompt.txt
    tab_to "$title" "combo box" "${accounting%:}"
    xdotool key Return
    wait_prompt "$nib"
    [[ $language == en ]] && expect_cycle "$prompt_title" "order_prompt_$mode.txt"
    ;;
  *) fail "no such case" ;;
  esac
  if [[ $mode != off ]]; then
    # In the prompt: the user ID first, the account type for Tallydex, the account ID, Return is OK.
    if [[ $language == de ]]; then user="Benutzer-ID" account="Konto-ID"; else user="User ID" account="Account ID"; fi
    tab_to "$prompt_title" "password text" "$user"
    xdotool type --delay 20 jsmith
    if [[ $mode == tallydex ]]; then
      tab_to "$prompt_title" "combo box" "${type%:}"
      xdotool key space
      settle
      xdotool key Down Return
      settle
      reader expect "$prompt_title" /dev/stdin >failures.txt <<<"partial
combo box | $type | focused | =$department" ||
        fail "the prompt's popup did not choose $department: $(cat failures.txt)"
    fi
    tab_to "$prompt_title" "password text" "$account"
    xdotool type --delay 20 4711
    xdotool key Return
    finish_cleanly
    has_line "print: sent" || fail "the job was not sent"
    ticket_has com.orvan.Act.UID '"jsmith"'
    ticket_has com.orvan.Act.AID '"4711"'
    [[ $mode == tallydex ]] && ticket_has com.orvan.Act.AT 2
    [[ $mode == tallydex ]] && ticket_has com.orvan.Act.On 2
    [[ $mode == extended ]] && ticket_has com.orvan.Act.On 3
  fi
  ;;
look_*)
  # The desktop's looks on a 1280x1024 screen, with the Tallydex defaults of the demo's job (the panel's
  # most controls): a dark theme, high contrast, text at 1.5 times its size, and two pixels a point.
  # Each time no control lies outside the window or the screen or over another, and Print is reached
  # with the keys and prints.
  use_screen 1280x1024
  scale=${GDK_SCALE:-1}
  # One run of the dialog: its screenshot look-NAME.png, its controls' layout checked, then either
  # cancelled or, with "print", Print reached by Tab and pressed with Space.
  look_run() {  # look_run NAME [print]
    start_read_dialog --settings "$examples/demo_job.plist"
    shoot "look-$1.png"
    import -window root "screen-$1.png" 2>/dev/null
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    [[ $((X + WIDTH)) -le ${screen_size%x*} && $((Y + HEIGHT)) -le ${screen_size#*x} ]] ||
      fail "the window ($WIDTH x $HEIGHT at $X,$Y) does not fit the $screen_size screen"
    reader layout "$title" $((X / scale)) $((Y / scale)) $((WIDTH / scale)) $((HEIGHT / scale)) \
      $((${screen_size%x*} / scale)) $((${screen_size#*x} / scale)) >failures.txt ||
      fail "the $1 window's controls are cut off or overlap:
$(cat failures.txt)"
    label_height=$(reader extents "$title" label "User ID:" | cut -d' ' -f4)
    if [[ "${2:-}" == print ]]; then
      xdotool windowfocus --sync "$dialog" 2>/dev/null
      tab_to "$title" "push button" Print
      read -r px py pw ph < <(reader extents "$title" "push button" Print)
      [[ $((X / scale + px)) -ge 0 && $((X / scale + px + pw)) -le $((${screen_size%x*} / scale)) &&
         $((Y / scale + py)) -ge 0 && $((Y / scale + py + ph)) -le $((${screen_size#*x} / scale)) ]] ||
        fail "Print, with the focus, is off the screen at $px,$py ($pw x $ph) in the window at $X,$Y"
      xdotool key space
      finish_cleanly
      has_line "print: sent" || fail "Print did not print"
      ticket_has com.orvan.Act.UID '"jsmith"'
      ticket_has com.orvan.Act.AID '"4711"'
    else
      press "$title" "push button" Cancel
      finish_cleanly
    fi
  }
  case ${case_name#look_} in
  dark)
    export GTK_THEME=Adwaita:dark
    look_run dark print
    # The panel as the theme has it: dark, not the white of a page.
    mean=$(convert look-dark.png -crop "+0+$(area_top)" -colorspace Gray -format "%[fx:mean]" info:)
    awk -v m="$mean" 'BEGIN { exit !(m < 0.5) }' || fail "the window is light under the dark theme (mean $mean)"
    ;;
  contrast)
    look_run plain
    export GTK_THEME=HighContrast
    look_run contrast print
    # The panel drawn by the theme: not the pixels of the ordinary one.
    convert look-plain.png -crop "+0+$(area_top)" +repage panel-plain.png
    convert look-contrast.png -crop "+0+$(area_top)" +repage panel-contrast.png
    differing=$(compare -metric AE panel-plain.png panel-contrast.png null: 2>&1)
    [[ "$differing" =~ ^[0-9]+$ && $differing -lt 500 ]] &&
      fail "the panel looks the same in high contrast ($differing pixels differ)"
    ;;
  text_scale)
    look_run plain
    plain_height=$label_height
    # The desktop's text 1.5 times its size: what GTK reads on X is the Xft.dpi resource, 144 for 96.
    xprop -root -format RESOURCE_MANAGER 8s ' = $0' -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144')"
    "$A11Y_PYTHON" -c 'import gi; gi.require_version("Gtk", "4.0"); from gi.repository import Gtk; Gtk.init();
print(Gtk.Settings.get_default().props.gtk_xft_dpi)' >dpi.txt 2>&1
    [[ "$(cat dpi.txt)" == 147456 ]] || fail "the text scale did not take: gtk-xft-dpi is $(cat dpi.txt)"
    look_run large print
    [[ -n "$plain_height" && -n "$label_height" && $((label_height * 10)) -ge $((plain_height * 13)) ]] ||
      fail "the panel's text did not grow: the User ID label is $label_height high, $plain_height before"
    ;;
  scale2)
    export GDK_SCALE=2
    scale=2
    look_run scale2 print
    ;;
  *) fail "no such case" ;;
  esac
  ;;
*)
  fail "no such case"
  ;;
esac
