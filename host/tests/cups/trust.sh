#!/usr/bin/env bash
# What keeps the identifiers and the password from going where they may not, against print servers
# "on another machine" (network namespaces, as remote.sh makes them) that are wrong on purpose:
#   - credentials issued to another name, valid only from a later date, expired (with AllowExpiredCerts in
#     client.conf), or new ones after the kept ones expired: refused, exit 5, each in its own words,
#     nothing recorded and nothing kept; good ones are trusted on first use and kept;
#   - a name with two addresses, the loopback's and the server's, whose spooler on the loopback
#     answers 417 and goes away: libcups reconnected to the other address and sent the job there in
#     plain IPP with the identifiers; now the connection keeps to its address, exit 5, and the other
#     address hears nothing;
#   - a server that asks for a password over plain HTTP: nothing is asked at the terminal, no
#     Authorization reaches it, exit 5.
# The servers that must show what they were sent are recording_spooler.py; the others are cupsd.
#
#   trust.sh PRINT_DIALOG CUPS_JOBS CASES_DIR EXAMPLES_DIR LIBRARY_DIR RESOURCES_DIR MAKE_CREDENTIALS
#
# LIBRARY_DIR and RESOURCES_DIR are what print-dialog reads beside its program, as remote.sh has them.
# Exit status 0 all passed, 1 a failure, 77 skipped: namespaces cannot be made here, or cupsd,
# python3 or script is not installed.
set -uo pipefail

print_dialog=$1
cups_jobs=$2
cases=$3
examples=$4
library_dir=$5
resources=$6
make_credentials=$7

source "$cases/spooler_test.sh"
command -v python3 >/dev/null || skip "python3 is not installed (scripts/setup installs it)"
command -v script >/dev/null || skip "script is missing (package bsdutils)"

spooler_test_begin trust
spooler_dir=$work/server
source "$cases/namespaces.sh"
recorders=()
cleanup_test() {
  local pid
  for pid in "${recorders[@]}"; do kill "$pid" 2>/dev/null; done
  namespaces_remove
}
server_address=10.200.22.1
namespaces_make "$server_address" 10.200.22.2

day=86400
now=$(date +%s)
settings=(--settings "$examples/settings.plist" -e "click print")
kept=$work/home/.cups/ssl/$server_address.crt
status=0

# credentials NAME FROM UNTIL NAMES...: the server's credentials, made into $work/NAME.key and .crt.
credentials() {
  local name=$1 from=$2 until=$3
  shift 3
  "$make_credentials" "$work/$name.key" "$work/$name.crt" "$from" "$until" "$@" || fail "no credentials $name"
}
credentials good $((now - day)) $((now + 365 * day)) printserver.test "$server_address"
credentials other_name $((now - day)) $((now + 365 * day)) other.test
credentials not_yet_valid $((now + 1000 * day)) $((now + 2000 * day)) printserver.test "$server_address"
valid_from=$(date -u -d @$((now + 1000 * day)) +%Y-%m-%d)
credentials expired $((now - 400 * day)) $((now - 35 * day)) printserver.test "$server_address"
expired_on=$(date -u -d @$((now - 35 * day)) +%Y-%m-%d)

cupsd_configure "$work/server" "$server_address:631"
cupsd_queue "$work/server" office "$cases/queue.ppd" "file://$work/server/printed"
socket=$work/server/cups.sock
user_view "$print_dialog" "$library_dir" "$examples" "$resources"

# presenting NAME: the server presents the credentials NAME from now on.
presenting() {
  cupsd_stop "$work/server"
  cp "$work/$1.key" "$work/server/ssl/printserver.test.key"
  cp "$work/$1.crt" "$work/server/ssl/printserver.test.crt"
  cupsd_start "$work/server" "$server_ns" || fail "the spooler did not start with credentials $1"
}

# refused NAME MESSAGE: print-dialog, run with identifiers, must exit 5 with the one line MESSAGE (a
# fixed text) after "refusing the spooler at ADDRESS:631: ", leave no job and keep what was kept.
refused() {
  local name=$1 message=$2 before kept_before code
  before=$("$cups_jobs" "$socket" | wc -l)
  kept_before=$(cat "$kept" 2>/dev/null)
  as_user "$print_dialog" "${settings[@]}" --cups-queue "office@$server_address" >"$work/$name.out" 2>"$work/$name.err"
  code=$?
  if [[ $code -ne 5 || $(wc -l <"$work/$name.err") -ne 1 ]] || grep -q '^job:' "$work/$name.out" ||
    ! grep -qF "refusing the spooler at $server_address:631: $message;" "$work/$name.err" ||
    [[ $("$cups_jobs" "$socket" | wc -l) -ne $before || $(cat "$kept" 2>/dev/null) != "$kept_before" ]]; then
    echo "FAIL $name: exit $code, a job, another message or the kept credentials changed"
    cat "$work/$name.out" "$work/$name.err"
    status=1
    return 1
  fi
  echo "ok $name: $(cat "$work/$name.err")"
}

presenting other_name
refused other_name "its credentials are issued to \"other.test\", not to \"$server_address\""
presenting not_yet_valid
refused not_yet_valid "its credentials are valid only from $valid_from (is this machine's clock right?)"
presenting expired
echo "AllowExpiredCerts Yes" >"$work/client/client.conf"
refused expired_allowed_by_client_conf "its credentials expired on $expired_on"
rm "$work/client/client.conf"

presenting good
as_user "$print_dialog" "${settings[@]}" --cups-queue "office@$server_address" >"$work/good.out" 2>"$work/good.err"
code=$?
if [[ $code -ne 0 ]] || ! grep -q '^job: office-' "$work/good.out" || [[ $(tr -d '\n' <"$kept") != $(tr -d '\n' <"$work/good.crt") ]]; then
  echo "FAIL good: exit $code, or its credentials were not kept"
  cat "$work/good.out" "$work/good.err"
  status=1
else
  echo "ok good: $(grep '^job:' "$work/good.out"), its credentials kept"
fi
# The kept ones expired, and the server presents new ones: libcups took them as renewed.
cp "$work/expired.crt" "$kept"
refused renewed_after_expiry "its credentials changed since they were first trusted (those expired on $expired_on; new ones are trusted only once the kept ones are removed)"
cupsd_stop "$work/server"

# recording NAMESPACE ADDRESS PORT ANSWER FILE: a recording spooler, listening once this returns.
recording() {
  ip netns exec "$1" python3 "$cases/recording_spooler.py" "$2" "$3" "$4" "$5" &
  recorders+=("$!")
  for _ in $(seq 100); do
    [[ -e $5.ready ]] && return 0
    sleep 0.1
  done
  fail "the recording spooler at $2:$3 did not start"
}

# A name with two addresses, as a client's hosts file gives it; the loopback's comes first. The dialog
# runs in a mount namespace of its own with that file over /etc/hosts.
printf '127.0.0.1 twoplaces.test\n%s twoplaces.test\n' "$server_address" >"$work/hosts"
recording "$client_ns" 127.0.0.1 8631 expect-then-gone "$work/loopback.requests"
recording "$server_ns" "$server_address" 8631 job "$work/remote.requests"
user_hosts=$work/hosts
as_user "$print_dialog" "${settings[@]}" --ppd "$examples/orvan.ppd" --cups-queue office@twoplaces.test:8631 \
  >"$work/reconnect.out" 2>"$work/reconnect.err"
code=$?
user_hosts=
if [[ $code -ne 5 ]] || grep -q '^job:' "$work/reconnect.out" || ! grep -qa '^POST' "$work/loopback.requests" ||
  [[ -s $work/remote.requests ]]; then
  echo "FAIL reconnect: exit $code; what the other address heard:"
  cat "$work/reconnect.out" "$work/reconnect.err" "$work/remote.requests"
  status=1
else
  echo "ok reconnect: the other address heard nothing; $(cat "$work/reconnect.err")"
fi

# A password asked for over plain HTTP, with someone at the terminal to give it: the job carries no
# identifiers, and still the password goes only where they may go.
recording "$server_ns" "$server_address" 8632 password "$work/password.requests"
password="Pw-$RANDOM-secret"
# Where the dialog, as nobody, writes what it printed, and the terminal's record.
mine=$work/home
mkfifo "$work/keys"
as_user TERM=dumb \
  timeout 20 script -qfec "$print_dialog -e 'click print' --ppd $examples/orvan.ppd --cups-queue office@$server_address:8632 >$mine/password.out 2>$mine/password.err" \
  "$mine/password.terminal" <"$work/keys" >/dev/null &
session=$!
exec 3>"$work/keys"
for _ in $(seq 50); do
  grep -q "Password for" "$mine/password.terminal" 2>/dev/null && { printf '%s\n' "$password" >&3; break; }
  kill -0 "$session" 2>/dev/null || break
  sleep 0.1
done
wait "$session"
code=$?
exec 3>&-
if [[ $code -ne 5 ]] || grep -q "Password for" "$mine/password.terminal" || grep -qai '^authorization' "$work/password.requests" ||
  [[ $(wc -l <"$mine/password.err") -ne 1 ]] || ! grep -qa POST "$work/password.requests"; then
  echo "FAIL password: exit $code"
  cat "$mine/password.out" "$mine/password.err" "$mine/password.terminal"
  grep -ai '^authorization' "$work/password.requests"
  status=1
else
  echo "ok password: not asked, not sent; $(cat "$mine/password.err")"
fi

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
