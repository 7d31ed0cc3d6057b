#!/usr/bin/env bash
# The printed job's whole way, through real CUPS: a private cupsd in a temporary directory,
# reached only over its own socket there, with a queue whose device is a file there. Each CASE.scn
# in this folder drives print-dialog in one accounting mode and prints to the queue; what the
# spooler recorded for the job, read back with Get-Job-Attributes, must equal CASE.expected, and
# the document it holds must be the page. Then a queue that does not exist must fail clearly, and
# an identifier that would forge a record of the spooler's must never reach it.
# CUPS_TEST_KEEP=1 keeps the directory; CUPS_TEST_LOG_LEVEL=debug makes cupsd say more.
#
#   run.sh PRINT_DIALOG JOB_ATTRIBUTES CASES_DIR EXAMPLES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd is not installed (scripts/setup installs it).
set -uo pipefail

print_dialog=$1
job_attributes=$2
cases=$3
examples=$4

skip() {
  echo "SKIP: $*"
  exit 77
}
cupsd=$(command -v cupsd || true)
[[ -n $cupsd ]] || { [[ -x /usr/sbin/cupsd ]] && cupsd=/usr/sbin/cupsd; }
[[ -n $cupsd ]] || skip "cupsd is not installed (package cups-daemon; scripts/setup installs it)"

work=$(mktemp -d /tmp/cups-test.XXXXXX)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  [[ -n ${CUPS_TEST_KEEP:-} ]] || rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
# When cupsd runs as root its backends run as lp, which must reach the spool inside.
chmod 755 "$work"

fail() {
  echo "FAIL: $*"
  for log in "$work"/log/error_log "$work"/log/cupsd.out; do
    [[ -s $log ]] && { echo "--- $log"; tail -n 40 "$log"; }
  done
  exit 1
}

# The spooler, with the queue office whose device is a file in $work.
source "$(dirname "$0")/private_cupsd.sh"
start_private_cupsd "$cupsd" "$work" office "$cases/queue.ppd" || fail "$private_cupsd_error"
pids+=("$private_cupsd_pid")
socket=$CUPS_SERVER

status=0
for scenario in "$cases"/*.scn; do
  name=$(basename "$scenario" .scn)
  out=$work/$name.out
  err=$work/$name.err
  "$print_dialog" --script "$scenario" --cups-queue office >"$out" 2>"$err"
  code=$?
  job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$out")
  if [[ $code -ne 0 || -z $job || -s $err ]]; then
    echo "FAIL $name: print-dialog exited $code"
    cat "$out" "$err"
    status=1
    continue
  fi
  if ! "$job_attributes" "$socket" "$job" >"$work/$name.recorded" 2>&1; then
    echo "FAIL $name: the spooler's record of job $job cannot be read"
    cat "$work/$name.recorded"
    status=1
    continue
  fi
  if ! diff -u "$cases/$name.expected" "$work/$name.recorded"; then
    echo "FAIL $name: the spooler recorded other attributes for job $job"
    status=1
    continue
  fi
  # The spooler keeps the document it was given: it must be the page, byte for byte.
  if ! cmp "$examples/page.txt" "$work/spool/$(printf 'd%05d-001' "$job")"; then
    echo "FAIL $name: the spooler holds another document for job $job"
    status=1
    continue
  fi
  # The identifiers appear on standard output only in the ticket's own lines.
  if grep -v '^ticket ' "$out" | grep -qF -e jsmith -e "R&D 4711" -e jane.doe -e PRJ-2024; then
    echo "FAIL $name: an identifier was printed outside the ticket lines"
    cat "$out"
    status=1
    continue
  fi
  echo "ok $name: job $job"
done

# A queue the spooler does not have: a clear message, exit status 5, and no job line.
"$print_dialog" -e "click print" --cups-queue nosuchqueue >"$work/missing.out" 2>"$work/missing.err"
code=$?
if [[ $code -ne 5 ]] || grep -q '^job:' "$work/missing.out" ||
  ! grep -q 'print-dialog: cannot send the job to queue nosuchqueue: ' "$work/missing.err"; then
  echo "FAIL missing queue: exit $code"
  cat "$work/missing.out" "$work/missing.err"
  status=1
else
  echo "ok missing queue: $(cat "$work/missing.err")"
fi

# A saved ticket whose account ID holds a line feed and the start of a page-log record of its own
# (the spooler logs the account ID as the job's billing): the job is held at Print, the spooler hears
# of no job, and its page log gets no forged record.
sed 's|<string>PRJ-2024-17</string>|<string>PRJ\&#10;office root 99 [01/Jan/2026:00:00:00 +0000] total 999 FORGED</string>|' \
  "$examples/settings.plist" >"$work/forged.plist"
logged_before=$(wc -l <"$work/log/page_log" 2>/dev/null || echo 0)
"$print_dialog" --settings "$work/forged.plist" -e "click print" --cups-queue office >"$work/forged.out" 2>"$work/forged.err"
code=$?
sleep 1  # a job that slipped through would be logged by now
logged_after=$(wc -l <"$work/log/page_log" 2>/dev/null || echo 0)
if [[ $code -ne 0 ]] || ! grep -qx 'print: held' "$work/forged.out" || grep -q '^job:' "$work/forged.out" ||
  [[ $logged_after -ne $logged_before ]] || grep -q FORGED "$work/log/page_log" 2>/dev/null; then
  echo "FAIL forged identifier: exit $code, page log of $logged_before lines before and $logged_after after"
  cat "$work/forged.out" "$work/forged.err" "$work/log/page_log" 2>/dev/null
  status=1
else
  echo "ok forged identifier: held, no job sent"
fi

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
