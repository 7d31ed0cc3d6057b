#!/usr/bin/env bash
# The queues the dialog offers, from a private cupsd on its socket: every queue, in the spooler's
# order, raw ones too, whether the socket is named or is libcups's own choice (CUPS_SERVER); none, at
# once and without an error, when the spooler is not running.
#
#   queue_list.sh CUPS_QUEUES CASES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd is not installed (scripts/setup installs it).
set -uo pipefail

cups_queues=$1
cases=$2

source "$cases/spooler_test.sh"

spooler_test_begin queues

cupsd_configure "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
cupsd_queue "$work" raw - "file:///dev/null"
cupsd_queue "$work" Kestrel "$cases/queue.ppd" "file:///dev/null"
cupsd_start "$work" || fail "the spooler did not start"

status=0
wanted=$'Kestrel\noffice\nraw'
# list NAME WANTED COMMAND...: the list COMMAND prints must be WANTED, with nothing on standard error.
list() {
  local name=$1 wanted=$2
  shift 2
  "$@" >"$work/$name.out" 2>"$work/$name.err"
  local code=$?
  if [[ $code -ne 0 || $(cat "$work/$name.out") != "$wanted" || -s $work/$name.err ]]; then
    echo "FAIL $name: exit $code, the list:"
    cat "$work/$name.out" "$work/$name.err"
    status=1
  else
    echo "ok $name: $(tr '\n' ' ' <"$work/$name.out")"
  fi
}
list named_socket "$wanted" "$cups_queues" "$work/cups.sock"
list libcups_choice "$wanted" env CUPS_SERVER="$work/cups.sock" "$cups_queues"
cupsd_stop "$work"
list stopped "" "$cups_queues" "$work/cups.sock" 2

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
