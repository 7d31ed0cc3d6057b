#!/usr/bin/env bash
# The printed job's whole way, through real CUPS: a private cupsd in a temporary directory,
# reached only over its own socket there, with a queue whose device is a file there. Each CASE.scn
# in this folder drives print-dialog in one accounting mode and prints to the queue; what the
# spooler recorded for the job, read back with Get-Job-Attributes, must equal CASE.expected, and
# the document it holds must be the page. Then a queue that does not exist must fail clearly, and
# an identifier that would forge a record of the spooler's must never reach it. The queue's own PPD
# decides whether the job carries the identifiers, and a document the printer does not take is
# refused clearly.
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

source "$cases/spooler_test.sh"

spooler_test_begin test

# The spooler: its own configuration and state, all in $work, listening on a socket there alone. Its
# queues: office, whose PPD is an Orvan printer's; kestrel, the same printer of another maker; raw,
# without a PPD; and pdfonly, whose printer takes PDF alone.
socket=$work/cups.sock
cupsd_configure "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file://$work/printed"
sed 's/^\*Manufacturer: "Orvan"/*Manufacturer: "Kestrel"/' "$cases/queue.ppd" >"$work/kestrel.ppd"
cupsd_queue "$work" kestrel "$work/kestrel.ppd" "file://$work/printed-kestrel"
cupsd_queue "$work" raw - "file://$work/printed-raw"
grep -v '^\*cupsFilter: "text/plain' "$cases/queue.ppd" >"$work/pdfonly.ppd"
cupsd_queue "$work" pdfonly "$work/pdfonly.ppd" "file://$work/printed-pdf"
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$socket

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

# A queue the spooler does not have: a clear message, exit status 5, and no job line; whether the
# queue's PPD is asked for before the dialog, or the job is sent with a PPD given.
for ppd in "" "--ppd=$examples/orvan.ppd"; do
  "$print_dialog" -e "click print" --cups-queue nosuchqueue ${ppd:+"$ppd"} >"$work/missing.out" 2>"$work/missing.err"
  code=$?
  if [[ $code -ne 5 ]] || grep -q '^job:' "$work/missing.out" ||
    ! grep -q 'print-dialog: cannot send the job to queue nosuchqueue: ' "$work/missing.err"; then
    echo "FAIL missing queue ${ppd:-(its own PPD)}: exit $code"
    cat "$work/missing.out" "$work/missing.err"
    status=1
  else
    echo "ok missing queue ${ppd:-(its own PPD)}: $(cat "$work/missing.err")"
  fi
done

# The queue's PPD decides: a saved ticket of extended accounting with both identifiers, printed at
# once. On the Orvan queue the panel serves it and the job carries them; on a queue of another maker,
# or a raw one, the extension does not serve the printer, and the job carries neither. --ppd overrides
# the queue's own PPD, both ways.
queue_case() {
  local name=$1 queue=$2 user=$3 account=$4
  shift 4
  "$print_dialog" --settings "$examples/settings.plist" -e summary -e "click print" --cups-queue "$queue" "$@" \
    >"$work/$name.out" 2>"$work/$name.err"
  local code=$? job
  job=$(sed -n "s/^job: $queue-\([0-9][0-9]*\)$/\1/p" "$work/$name.out")
  if [[ $code -ne 0 || -z $job ]]; then
    echo "FAIL $name: print-dialog exited $code"
    cat "$work/$name.out" "$work/$name.err"
    status=1
    return
  fi
  "$job_attributes" "$socket" "$job" | grep -e '^job-accounting-user-id' -e '^job-account-id' >"$work/$name.recorded"
  printf '%s\n%s\n' "$user" "$account" >"$work/$name.wanted"
  if ! diff -u "$work/$name.wanted" "$work/$name.recorded"; then
    echo "FAIL $name: the spooler recorded other identifiers for job $job"
    status=1
    return
  fi
  echo "ok $name: job $job, $(grep '^summary' "$work/$name.out")"
}
served_user='job-accounting-user-id (nameWithoutLanguage) = mtaylor'
served_account='job-account-id (nameWithoutLanguage) = PRJ-2024-17'
queue_case orvan_queue office "$served_user" "$served_account"
queue_case other_maker_queue kestrel "job-accounting-user-id: none" "job-account-id: none"
queue_case raw_queue raw "job-accounting-user-id: none" "job-account-id: none"
queue_case ppd_over_other_maker kestrel "$served_user" "$served_account" --ppd "$examples/orvan.ppd"
queue_case ppd_over_orvan office "job-accounting-user-id: none" "job-account-id: none" --ppd "$examples/kestrel.ppd"
if ! grep -qx 'print-dialog: note: queue raw is a raw queue, without a PPD: the printer is not one the extension serves' \
  "$work/raw_queue.err"; then
  echo "FAIL raw_queue: no note of the raw queue"
  cat "$work/raw_queue.err"
  status=1
fi

# A document the queue's printer does not take: the spooler refuses it, the dialog says so, exit 5.
"$print_dialog" --settings "$examples/settings.plist" -e "click print" --cups-queue pdfonly \
  >"$work/format.out" 2>"$work/format.err"
code=$?
if [[ $code -ne 5 ]] || grep -q '^job:' "$work/format.out" ||
  ! grep -q '^print-dialog: cannot send the job to queue pdfonly: the spooler did not take the document: ' "$work/format.err" ||
  [[ $(wc -l <"$work/format.err") -ne 1 ]]; then
  echo "FAIL refused format: exit $code"
  cat "$work/format.out" "$work/format.err"
  status=1
else
  echo "ok refused format: $(cat "$work/format.err")"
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
