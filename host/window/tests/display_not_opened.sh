#!/bin/bash
# --window where the toolkit opens no display: one line that names the display the environment gives
# (or says none is set), exit status 7, nothing on standard output. The Wayland names are looked for
# in a runtime folder of the test's own, where no compositor listens.
#   display_not_opened.sh PROGRAM WORKDIR
set -u
program=$1
work=$2
rm -rf "$work" && mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
failed=0
# WAYLAND_DISPLAY | DISPLAY | what follows "print-dialog: cannot open the window: "
while IFS='|' read -r wayland x11 expected; do
  environment=(-u DISPLAY -u WAYLAND_DISPLAY -u GDK_BACKEND -u LANGUAGE LC_ALL=C XDG_RUNTIME_DIR="$work/runtime")
  [[ -n "$wayland" ]] && environment+=(WAYLAND_DISPLAY="$(printf '%b' "$wayland")")
  [[ -n "$x11" ]] && environment+=(DISPLAY="$x11")
  out=$(env "${environment[@]}" "$program" --window 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  if [[ $status -ne 7 || -n "$out" || "$err" != "print-dialog: cannot open the window: $expected" ]]; then
    echo "WAYLAND_DISPLAY=$wayland DISPLAY=$x11: status $status, stdout '$out', stderr:"
    echo "$err"
    echo "expected: print-dialog: cannot open the window: $expected"
    failed=1
  fi
done <<'CASES'
||no display is set (DISPLAY or WAYLAND_DISPLAY)
wayland-none||the Wayland display "wayland-none" (WAYLAND_DISPLAY) cannot be opened
/nonexistent/wayland-0||the Wayland display "/nonexistent/wayland-0" (WAYLAND_DISPLAY) cannot be opened
w\nprint: sent||the Wayland display "w\x0Aprint: sent" (WAYLAND_DISPLAY) cannot be opened
|:9999|the X display ":9999" (DISPLAY) cannot be opened
wayland-none|:9999|neither the Wayland display "wayland-none" (WAYLAND_DISPLAY) nor the X display ":9999" (DISPLAY) can be opened
CASES
exit $failed
