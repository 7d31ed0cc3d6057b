#!/usr/bin/env bash
# What the printer itself receives: a real IPP printer (ippeveprinter) on the loopback behind a private
# cupsd, whose queues reach it with CUPS's ipp backend. The printer's print command writes the job's
# attributes, as ippeveprinter gives them to it (IPP_* variables), and the document it got.
#   - each accounting mode of CASE.scn through the queue whose PPD passes the identifiers on: the
#     printer gets the ticket's identifiers (off: no account ID, and as user ID only the job's owner,
#     which CUPS's backend sends for a job without one), and the page byte for byte; lp's -o the same;
#   - a queue whose PPD lacks the keywords: the job goes, the dialog warns naming each missing keyword,
#     and the printer gets neither identifier;
#   - a queue that demands both identifiers (printer-mandatory-job-attributes): a job without them is
#     stopped at Print, before "print: sent", exit 5, and neither the spooler nor the printer hears of
#     it; a job with both goes;
#   - the spooler's policy is examples/cupsd-accounting-policy.conf: another user of this machine, made
#     here, reads the identifiers of a job as private values, its owner as they are.
#
#   printer.sh PRINT_DIALOG JOB_ATTRIBUTES CASES_DIR EXAMPLES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 skipped: cupsd, ippeveprinter (cups-ipp-utils) or dbus-daemon
# is not installed (scripts/setup installs them), no other user can be made, or the printer cannot listen
# on the loopback here.
set -uo pipefail

print_dialog=$1
job_attributes=$2
cases=$3
examples=$4

source "$cases/spooler_test.sh"
source "$cases/ipp_printer.sh"
[[ $(id -u) -eq 0 ]] || skip "another user to read the jobs as can be made only by root"
command -v useradd >/dev/null && command -v userdel >/dev/null && command -v setpriv >/dev/null ||
  skip "useradd, userdel or setpriv is missing"

spooler_test_begin ipp
other=acctrd$$
made_user=
cleanup_test() {
  ipp_printer_stop
  [[ -z $made_user ]] || userdel "$other" 2>/dev/null
}
unset CUPS_USER
owner=$(id -un)

ipp_printer_start

# The queues, all to that printer: office with the test PPD as it stands (both keywords), plain
# without the keywords, billing that demands both identifiers.
ipp_printer_ppd "$cases/queue.ppd" >"$work/office.ppd"
grep -v -e '^\*cupsJobAccountId:' -e '^\*cupsJobAccountingUserId:' "$work/office.ppd" >"$work/plain.ppd"
{
  cat "$work/office.ppd"
  echo '*cupsMandatory: "job-account-id job-accounting-user-id"'
} >"$work/billing.ppd"
socket=$work/cups.sock
cupsd_configure "$work"
# The identifiers are private, as the project's policy lines make them.
sed -i "/^<Policy default>/r $examples/cupsd-accounting-policy.conf" "$work/conf/cupsd.conf"
for queue in office plain billing; do cupsd_queue "$work" "$queue" "$work/$queue.ppd" "$device"; done
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$socket

status=0
# received_job: waits, at most 30 seconds, for the one job the printer got since the last call; its
# folder in $received, or "" when none came.
received_count() { find "$work/received" -mindepth 1 -maxdepth 1 -name '[0-9]*' | wc -l; }
seen=0
received_job() {
  received=
  for _ in $(seq 300); do
    local count
    count=$(received_count)
    if ((count > seen)); then
      seen=$count
      received=$work/received/$(ls "$work/received" | grep -E '^[0-9]+$' | sort -n | tail -n 1)
      return
    fi
    sleep 0.1
  done
}

# The identifiers the printer got, as the lines a case wants: "IPP_JOB_ACCOUNTING_USER_ID=jsmith".
received_identifiers() {
  grep -e '^IPP_JOB_ACCOUNTING_USER_ID=' -e '^IPP_JOB_ACCOUNT_ID=' "$1/attributes"
}

# What CASE.expected says the spooler records, as the printer's lines; a job without a user ID gets its
# owner's name from the backend.
wanted_identifiers() {
  local user account
  user=$(sed -n 's/^job-accounting-user-id (nameWithoutLanguage) = //p' "$1")
  account=$(sed -n 's/^job-account-id (nameWithoutLanguage) = //p' "$1")
  echo "IPP_JOB_ACCOUNTING_USER_ID=${user:-$owner}"
  [[ -z $account ]] || echo "IPP_JOB_ACCOUNT_ID=$account"
}

# check_received NAME WANTED_FILE: the printer got one job with those identifiers and the page.
check_received() {
  local name=$1 wanted=$2
  received_job
  if [[ -z $received ]]; then
    echo "FAIL $name: the printer got no job"
    tail -n 20 "$work/printer.log"
    status=1
    return 1
  fi
  if ! diff -u "$wanted" <(received_identifiers "$received"); then
    echo "FAIL $name: the printer got other identifiers"
    status=1
    return 1
  fi
  if ! cmp "$examples/page.txt" "$received/document"; then
    echo "FAIL $name: the printer got another document"
    status=1
    return 1
  fi
}

for scenario in "$cases"/*.scn; do
  name=$(basename "$scenario" .scn)
  seen=$(received_count)
  "$print_dialog" --script "$scenario" --cups-queue office >"$work/$name.out" 2>"$work/$name.err"
  code=$?
  job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$work/$name.out")
  if [[ $code -ne 0 || -z $job || -s $work/$name.err ]]; then
    echo "FAIL $name: print-dialog exited $code"
    cat "$work/$name.out" "$work/$name.err"
    status=1
    continue
  fi
  wanted_identifiers "$cases/$name.expected" >"$work/$name.wanted"
  check_received "$name" "$work/$name.wanted" || continue
  echo "ok $name: job $job, the printer got $(received_identifiers "$received" | tr '\n' ' ')"
  [[ $name == extended ]] && extended_job=$job
done

# lp through the same queue: the printer gets its identifiers too.
seen=$(received_count)
lp -d office -o job-account-id=PRJ-7 -o job-accounting-user-id=jsmith "$examples/page.txt" >"$work/lp.out" 2>&1 ||
  fail "lp did not send the job: $(cat "$work/lp.out")"
printf 'IPP_JOB_ACCOUNTING_USER_ID=jsmith\nIPP_JOB_ACCOUNT_ID=PRJ-7\n' >"$work/lp.wanted"
check_received lp "$work/lp.wanted" && echo "ok lp: the printer got $(received_identifiers "$received" | tr '\n' ' ')"

# A queue whose PPD lacks the keywords: the job goes, the dialog says which keyword is missing for each
# identifier, and the printer gets neither.
seen=$(received_count)
"$print_dialog" --script "$cases/tallydex_type2.scn" --cups-queue plain >"$work/plain.out" 2>"$work/plain.err"
code=$?
if [[ $code -ne 0 ]] || ! grep -q '^job: plain-' "$work/plain.out" ||
  ! grep -qF 'print-dialog: warning: queue plain'"'"'s PPD lacks "*cupsJobAccountId: True"' "$work/plain.err" ||
  ! grep -qF 'print-dialog: warning: queue plain'"'"'s PPD lacks "*cupsJobAccountingUserId: True"' "$work/plain.err" ||
  [[ $(wc -l <"$work/plain.err") -ne 2 ]]; then
  echo "FAIL queue without the keywords: exit $code"
  cat "$work/plain.out" "$work/plain.err"
  status=1
else
  received_job
  if [[ -z $received ]] || [[ -n $(received_identifiers "$received") ]]; then
    echo "FAIL queue without the keywords: the printer got ${received:+other identifiers than none}${received:-no job}"
    status=1
  else
    echo "ok queue without the keywords: the printer got none; $(head -n 1 "$work/plain.err")"
  fi
fi

# A queue that demands both identifiers: without them (accounting off) or without the account ID
# (Tallydex type 1) the job stops at Print with the reason, exit 5, no "print: sent", and nothing
# reaches the spooler or the printer; with both it goes.
received_before=$(received_count)
for run in "off:accounting is off" "tallydex_type1:the print settings hold none"; do
  name=${run%%:*}
  reason=${run#*:}
  jobs_before=$(ls "$work/spool" | grep -c '^c')
  "$print_dialog" --script "$cases/$name.scn" --cups-queue billing >"$work/billing-$name.out" 2>"$work/billing-$name.err"
  code=$?
  if [[ $code -ne 5 ]] || grep -q -e '^print: sent' -e '^job:' "$work/billing-$name.out" ||
    [[ $(wc -l <"$work/billing-$name.err") -ne 1 ]] ||
    ! grep -q "^print-dialog: cannot send the job to queue billing: queue billing demands .*, and $reason; nothing was sent\$" \
      "$work/billing-$name.err" || [[ $(ls "$work/spool" | grep -c '^c') -ne $jobs_before ]]; then
    echo "FAIL demanded identifiers, $name: exit $code"
    cat "$work/billing-$name.out" "$work/billing-$name.err"
    status=1
  else
    echo "ok demanded identifiers, $name: $(cat "$work/billing-$name.err")"
  fi
done
sleep 1  # a refused job that reached the printer anyway would be there by now
if [[ $(received_count) -ne $received_before ]]; then
  echo "FAIL demanded identifiers: the printer got a job that was refused"
  status=1
fi
seen=$(received_count)
"$print_dialog" --script "$cases/tallydex_type2.scn" --cups-queue billing >"$work/billing.out" 2>"$work/billing.err"
code=$?
if [[ $code -ne 0 || -s $work/billing.err ]] || ! grep -q '^job: billing-' "$work/billing.out"; then
  echo "FAIL demanded identifiers, both given: exit $code"
  cat "$work/billing.out" "$work/billing.err"
  status=1
else
  wanted_identifiers "$cases/tallydex_type2.expected" >"$work/billing.wanted"
  check_received "demanded identifiers, both given" "$work/billing.wanted" &&
    echo "ok demanded identifiers, both given: the printer got $(received_identifiers "$received" | tr '\n' ' ')"
fi

# Privacy: another user of this machine reads the extended job's identifiers as private values; its
# owner reads them as they are. The reader runs from the test's folder, whatever the checkout's mode.
useradd -M -N -s /usr/sbin/nologin "$other" 2>"$work/useradd.err" || skip "no user can be made: $(cat "$work/useradd.err")"
made_user=1
install -m 755 "$job_attributes" "$work/job-attributes"
if [[ -z ${extended_job:-} ]]; then
  echo "FAIL privacy: no extended job to read"
  status=1
else
  "$work/job-attributes" "$socket" "$extended_job" >"$work/owner.read" 2>&1
  setpriv --reuid="$other" --regid="$(id -g "$other")" --clear-groups env -u CUPS_USER HOME=/ \
    "$work/job-attributes" "$socket" "$extended_job" >"$work/other.read" 2>&1
  code=$?
  if ! grep -qx 'job-account-id (nameWithoutLanguage) = PRJ-2024-0042 cost=centre/7' "$work/owner.read" ||
    ! grep -qx 'job-accounting-user-id (nameWithoutLanguage) = jane.doe@orvan' "$work/owner.read"; then
    echo "FAIL privacy: the owner cannot read the identifiers"
    cat "$work/owner.read"
    status=1
  elif [[ $code -ne 0 ]] || grep -qF -e 'PRJ-2024' -e 'jane.doe' "$work/other.read"; then
    echo "FAIL privacy: user $other reads the identifiers (exit $code)"
    cat "$work/other.read"
    status=1
  else
    echo "ok privacy: user $other reads $(grep '^job-account' "$work/other.read" | tr '\n' ' ')"
  fi
fi

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
