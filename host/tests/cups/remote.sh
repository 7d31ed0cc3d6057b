#!/usr/bin/env bash
# A print server that is not on the loopback: two network namespaces that this test makes, joined by a
# veth pair of their own (10.200.21.1 the server's end, 10.200.21.2 the client's, nothing else routed),
# cupsd in one with its self-signed credentials, print-dialog in the other as an unprivileged user
# whose own trust store is in the test's directory. What the spooler recorded is read back over its
# socket, never over the network.
#   - a job with identifiers goes over TLS: accepted, and its identifiers recorded;
#   - the same server with encryption turned off by the client's configuration: refused, exit 5,
#     nothing recorded; with accounting off the job goes as plain IPP;
#   - a queue that takes a client on another machine only encrypted (426 Upgrade Required): its PPD
#     and a job without identifiers go over the TLS it asks for;
#   - the server's credentials changed since first use: refused, exit 5, nothing recorded.
#
#   remote.sh PRINT_DIALOG CUPS_JOBS CASES_DIR EXAMPLES_DIR LIBRARY_DIR RESOURCES_DIR MAKE_CREDENTIALS
#
# LIBRARY_DIR holds the project's libraries that print-dialog's RUNPATH names, RESOURCES_DIR the
# dialog's texts bundle that it was built to read; MAKE_CREDENTIALS makes the server's credentials.
# Exit status 0 all passed, 1 a failure, 77 skipped: namespaces cannot be made here (not root, no ip,
# no unprivileged user), or cupsd is not installed.
set -uo pipefail

print_dialog=$1
cups_jobs=$2
cases=$3
examples=$4
library_dir=$5
resources=$6
make_credentials=$7

source "$cases/spooler_test.sh"

spooler_test_begin remote
spooler_dir=$work/server
source "$cases/namespaces.sh"
cleanup_test() { namespaces_remove; }
server_address=10.200.21.1
namespaces_make "$server_address" 10.200.21.2

cupsd_configure "$work/server" "$server_address:631"
# Credentials issued to the address the client names the server by (cupsd's own name only the name).
now=$(date +%s)
"$make_credentials" "$work/server/ssl/printserver.test.key" "$work/server/ssl/printserver.test.crt" \
  $((now - 86400)) $((now + 365 * 86400)) printserver.test "$server_address" || fail "no credentials were made"
cupsd_queue "$work/server" office "$cases/queue.ppd" "file://$work/server/printed"
# A queue that takes a client on another machine only encrypted: cupsd answers it 426 Upgrade Required,
# and its access log says so.
cupsd_queue "$work/server" sealed "$cases/queue.ppd" "file://$work/server/printed-sealed"
printf 'AccessLogLevel all\n<Location /printers/sealed>\n  Encryption Required\n  Order allow,deny\n  Allow all\n</Location>\n' \
  >>"$work/server/conf/cupsd.conf"
cupsd_start "$work/server" "$server_ns" || fail "the spooler did not start"
socket=$work/server/cups.sock

user_view "$print_dialog" "$library_dir" "$examples" "$resources"

status=0
jobs_now() { "$cups_jobs" "$socket" | wc -l; }

# remote_case NAME EXIT MESSAGE [ENV...] -- ARGS...: runs print-dialog at the client; EXIT 0 must give a
# job line whose job the spooler holds with what the ticket asks for; EXIT 5 must give the one line
# MESSAGE (a pattern) and leave the spooler with no more jobs than before.
remote_case() {
  local name=$1 wanted=$2 message=$3 environment=()
  shift 3
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  local before
  before=$(jobs_now)
  as_user "${environment[@]}" "$print_dialog" "$@" --cups-queue "office@$server_address" \
    >"$work/$name.out" 2>"$work/$name.err"
  local code=$? job
  job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$work/$name.out")
  if [[ $code -ne $wanted ]]; then
    echo "FAIL $name: print-dialog exited $code, not $wanted"
    cat "$work/$name.out" "$work/$name.err"
    status=1
    return 1
  fi
  if [[ $wanted -eq 0 ]]; then
    [[ -n $job ]] || { echo "FAIL $name: no job line"; status=1; return 1; }
    "$cups_jobs" "$socket" | grep "^$job " >"$work/$name.recorded"
    echo "ok $name: $(cat "$work/$name.recorded")"
    return 0
  fi
  if [[ -n $job || $(wc -l <"$work/$name.err") -ne 1 ]] || ! grep -q -e "$message" "$work/$name.err" ||
    [[ $(jobs_now) -ne $before ]]; then
    echo "FAIL $name: a job line, another message, or a job recorded"
    cat "$work/$name.out" "$work/$name.err"
    "$cups_jobs" "$socket"
    status=1
    return 1
  fi
  echo "ok $name: $(cat "$work/$name.err")"
}

settings=(--settings "$examples/settings.plist" -e "click print")
# Over TLS the identifiers are accepted, and the server's credentials are trusted from now on.
remote_case tls_accepted 0 "" -- "${settings[@]}" &&
  ! grep -qx "[0-9]* completed mtaylor PRJ-2024-17" "$work/tls_accepted.recorded" &&
  { echo "FAIL tls_accepted: the job's identifiers were not recorded"; status=1; }
[[ -s $work/home/.cups/ssl/$server_address.crt ]] ||
  { echo "FAIL tls_accepted: the server's credentials were not kept for trust on first use"; status=1; }
# Plain IPP to the same server: refused with identifiers; accounting off may go so.
remote_case plain_refused 5 "^print-dialog: cannot send the job to queue office: refusing the spooler at $server_address:631: encryption is turned off" \
  CUPS_ENCRYPTION=Never -- "${settings[@]}"
remote_case plain_without_accounting 0 "" CUPS_ENCRYPTION=Never -- -e "click print" &&
  ! grep -qx "[0-9]* completed - -" "$work/plain_without_accounting.recorded" &&
  { echo "FAIL plain_without_accounting: identifiers recorded"; status=1; }

# The queue that asks for encryption: its PPD and a job without identifiers, asked for in plain IPP,
# go over the TLS it asks for.
as_user "$print_dialog" -e "click print" --cups-queue "sealed@$server_address" >"$work/sealed.out" 2>"$work/sealed.err"
code=$?
asked() { grep -q "\"GET /printers/sealed.ppd HTTP/1.1\" $1 " "$work/server/log/access_log"; }
if [[ $code -ne 0 ]] || ! grep -q '^job: sealed-[0-9]' "$work/sealed.out" || grep -q 'raw queue' "$work/sealed.err" ||
  ! asked 426 || ! asked 200; then
  echo "FAIL sealed: print-dialog exited $code"
  cat "$work/sealed.out" "$work/sealed.err"
  grep sealed "$work/server/log/access_log"
  status=1
else
  echo "ok sealed: $(grep '^job:' "$work/sealed.out"), the queue's PPD and the job over the encryption asked for"
fi

# The server's credentials change: new self-signed ones, as after a reinstall or an impostor.
cupsd_stop "$work/server"
rm -f "$work/server/ssl/"*
cupsd_start "$work/server" "$server_ns" || fail "the spooler did not start again"
remote_case changed_credentials 5 "^print-dialog: cannot send the job to queue office: refusing the spooler at $server_address:631: its credentials changed since they were first trusted" \
  -- "${settings[@]}"

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
