#!/usr/bin/env bash
# print-dialog copied where no window module is beside it, or where the file beside it is no module:
# --window says why on one line and exits with 7, printing nothing; a run without --window does not
# miss the module at all.
#   without_module.sh PRINT_DIALOG BUNDLE EXAMPLES WORK
set -uo pipefail

program=$1
bundle=$2
examples=$3
work=$4
rm -rf "$work"
mkdir -p "$work/bin" "$work/lib"
cp "$program" "$work/bin/print-dialog" || exit 1
module=$work/lib/print-dialog-window.so
status=0

check() {
  local name=$1 expected=$2 out err code
  out=$("$work/bin/print-dialog" --bundle "$bundle" --window 2>"$work/err")
  code=$?
  err=$(cat "$work/err")
  if [[ $code -ne 7 || -n $out || $err != "$expected" ]]; then
    echo "FAILED ($name): status $code, standard output \"$out\", standard error:"
    echo "$err"
    echo "expected: $expected"
    status=1
  fi
}

check missing "print-dialog: cannot open the window: the window module $module is missing"
echo "not a module" >"$module"
check text "print-dialog: cannot open the window: the window module $module is not an executable of this system (no ELF header)"
cp "$bundle/Contents/MacOS/Accounting" "$module"
check other_library "print-dialog: cannot open the window: the file $module is not the window module: it has no print_dialog_open_window"

out=$("$work/bin/print-dialog" --bundle "$bundle" --ppd "$examples/orvan.ppd" -e "click print" 2>&1) ||
  { echo "FAILED (no window): a run without --window failed: $out"; status=1; }
exit $status
