#!/usr/bin/env bash
# A queue that asks for a password: a private cupsd on loopback whose queue takes requests only from a
# user who authenticates (Basic, through the system's own accounts), and a user of this machine that
# the test makes for it and removes. The dialog runs on a terminal of its own (a pty through script),
# and the test types the password there once the dialog asks for it: asked once for the PPD and the job
# together, again after a wrong one, the job must be recorded with its identifiers; after three wrong
# ones the dialog gives up, exit 5. No password appears on the terminal or in what the dialog wrote.
# Without a terminal the dialog cannot ask: it exits 5 with one line, and no job is recorded.
#
#   password.sh PRINT_DIALOG JOB_ATTRIBUTES CASES_DIR EXAMPLES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd is not installed, or no user can be made here (the
# test must run as root, with useradd).
set -uo pipefail

print_dialog=$1
job_attributes=$2
cases=$3
examples=$4

source "$cases/spooler_test.sh"
[[ $(id -u) -eq 0 ]] || skip "a user to authenticate as can be made only by root"
command -v useradd >/dev/null && command -v userdel >/dev/null && command -v chpasswd >/dev/null ||
  skip "useradd, userdel or chpasswd is missing"
command -v script >/dev/null || skip "script is missing (package bsdutils)"

spooler_test_begin password
user=acct$$
password="Pw-$RANDOM-$RANDOM-secret"
made_user=
cleanup_test() {
  [[ -z $made_user ]] || userdel "$user" 2>/dev/null
}

useradd -M -N -s /usr/sbin/nologin "$user" 2>"$work/useradd.err" || skip "no user can be made: $(cat "$work/useradd.err")"
made_user=1
echo "$user:$password" | chpasswd || fail "the user's password cannot be set"

# On loopback, not the socket: over its socket the spooler would take the peer's credentials instead.
port=
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  (: </dev/tcp/127.0.0.1/$candidate) 2>/dev/null && continue
  cupsd_configure "$work" "127.0.0.1:$candidate"
  cat >>"$work/conf/cupsd.conf" <<CONF
<Location /printers/office>
  AuthType Basic
  Require valid-user
  Order allow,deny
  Allow all
</Location>
CONF
  cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
  cupsd_start "$work" >"$work/start.log" && { port=$candidate; break; }
  cupsd_stop "$work"
done
[[ -n $port ]] || fail "the spooler did not start: $(cat "$work/start.log")"
export CUPS_SERVER=127.0.0.1:$port CUPS_USER=$user

# One command line for the shells of script and setsid, quoted for them: the paths may hold spaces.
printf -v dialog '%q ' "$print_dialog" --settings "$examples/settings.plist" -e "click print" --cups-queue office
status=0
jobs_held() { ls "$work/spool" | grep -c '^c'; }

# on_terminal NAME ANSWER...: the dialog on a terminal of its own, each ANSWER typed at its turn (the
# test waits for each prompt, since the dialog empties what was typed ahead). Sets code, prompts (how
# often it asked) and job (the job line's number, if any).
on_terminal() {
  local name=$1 answer session
  shift
  rm -f "$work/keys"
  mkfifo "$work/keys"
  timeout 20 script -qfec "$dialog >$work/$name.out 2>$work/$name.err" "$work/$name.terminal" <"$work/keys" >/dev/null &
  session=$!
  exec 3>"$work/keys"
  prompts=0
  for answer in "$@"; do
    for _ in $(seq 100); do
      (($(grep -c "Password for $user" "$work/$name.terminal" 2>/dev/null) > prompts)) && break
      kill -0 "$session" 2>/dev/null || break  # it asks no more
      sleep 0.1
    done
    (($(grep -c "Password for $user" "$work/$name.terminal" 2>/dev/null) > prompts)) || break
    prompts=$((prompts + 1))
    printf '%s\n' "$answer" >&3
  done
  wait "$session"
  code=$?
  exec 3>&-
  prompts=$(grep -c "Password for $user" "$work/$name.terminal")
  job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$work/$name.out")
  # Neither the password nor a wrong one is shown: on the terminal, echo is off.
  if grep -qF -e "$password" -e "wrong-$password" "$work/$name.terminal" "$work/$name.out" "$work/$name.err"; then
    echo "FAIL $name: a password was shown"
    status=1
  fi
}

# The right password, first or after a wrong one: asked once for it all (the PPD and the job both), or
# once more after the wrong one; the job is recorded with its identifiers.
for run in "right $password" "wrong_then_right wrong-$password $password"; do
  set -- $run
  name=$1
  shift
  on_terminal "$name" "$@"
  if [[ $code -ne 0 || -z $job || $prompts -ne $# ]]; then
    echo "FAIL $name: print-dialog exited $code after $prompts prompts, $# wanted"
    cat "$work/$name.out" "$work/$name.err" "$work/$name.terminal"
    status=1
  elif ! "$job_attributes" "$work/cups.sock" "$job" | grep -qx 'job-accounting-user-id (nameWithoutLanguage) = mtaylor'; then
    echo "FAIL $name: job $job was recorded without its identifiers"
    status=1
  else
    echo "ok $name: prompts $prompts, \"$(grep -o "Password for $user on [^?]*?" "$work/$name.terminal" | head -n 1)\", job $job"
  fi
done

# Three wrong passwords: the dialog asks no more, exits 5 with one line, and the spooler holds no new job.
jobs_before=$(jobs_held)
on_terminal wrong "wrong-$password" "wrong-$password" "wrong-$password" "wrong-$password"
if [[ $code -ne 5 || -n $job || $prompts -ne 3 || $(wc -l <"$work/wrong.err") -ne 1 || $(jobs_held) -ne $jobs_before ]] ||
  ! grep -q ': three passwords were refused$' "$work/wrong.err"; then
  echo "FAIL wrong: exit $code after $prompts prompts"
  cat "$work/wrong.out" "$work/wrong.err"
  status=1
else
  echo "ok wrong: prompts 3, then $(cat "$work/wrong.err")"
fi

# The input ends at the prompt (Ctrl-D): no empty password is sent, and nothing is asked again.
jobs_before=$(jobs_held)
on_terminal ended $'\x04'
if [[ $code -ne 5 || -n $job || $prompts -ne 1 || $(jobs_held) -ne $jobs_before ]] ||
  ! grep -q ': a password is needed and none could be asked: the input at the terminal ended$' "$work/ended.err"; then
  echo "FAIL ended: exit $code after $prompts prompts"
  cat "$work/ended.out" "$work/ended.err"
  status=1
else
  echo "ok ended: prompts 1, then $(cat "$work/ended.err")"
fi

# No terminal to ask at: one clear line, exit 5, and the spooler holds no new job.
jobs_before=$(jobs_held)
setsid -w bash -c "$dialog" </dev/null >"$work/none.out" 2>"$work/none.err"
code=$?
jobs_after=$(jobs_held)
if [[ $code -ne 5 ]] || grep -q '^job:' "$work/none.out" || [[ $(wc -l <"$work/none.err") -ne 1 ]] ||
  [[ $jobs_after -ne $jobs_before ]] ||
  ! grep -q ': a password is needed and none could be asked: no terminal$' "$work/none.err"; then
  echo "FAIL no terminal: exit $code, $((jobs_after - jobs_before)) new jobs"
  cat "$work/none.out" "$work/none.err"
  status=1
else
  echo "ok no terminal: $(cat "$work/none.err")"
fi

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
