#!/usr/bin/env bash
# The accounting agent against a private cupsd whose queues hold every new job: jobs printed by
# another application (lp) wait until the agent's dialog for each releases them with the identifiers
# chosen there, cancels them, or leaves them held. Jobs already held when it starts, two at once, a
# job that comes while it watches (starting from the settings the last released job had), a queue the
# extension does not serve and another user's job (never touched), a dialog that crashes or cannot
# load its bundle (the job stays held, the agent goes on), the spooler restarted while it watches (no
# job released twice), SIGTERM (its subscription cancelled), and print-dialog's own job, which prints
# at once on the holding queue. The identifiers appear in no line but the ticket's.
#
#   agent.sh PRINT_DIALOG JOB_ATTRIBUTES JOBS CASES_DIR EXAMPLES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd is not installed (scripts/setup installs it).
set -uo pipefail

print_dialog=$1
job_attributes=$2
jobs_tool=$3
cases=$4
examples=$5

source "$cases/spooler_test.sh"

spooler_test_begin agent

socket=$work/cups.sock
cupsd_configure "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
sed 's/^\*Manufacturer: "Orvan"/*Manufacturer: "Kestrel"/' "$cases/queue.ppd" >"$work/kestrel.ppd"
cupsd_queue "$work" kestrel "$work/kestrel.ppd" "file:///dev/null"
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$socket XDG_CONFIG_HOME=$work/config
# No session bus: a released job's notification cannot be shown, which is told and changes nothing else
# (agent_desktop.sh shows it on a bus of its own). Nor does a run here reach the desktop of whoever runs it.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus
for queue in office kestrel; do
  lpadmin -p "$queue" -o job-hold-until-default=indefinite || fail "the queue $queue cannot be made to hold its jobs"
done

status=0
agent_pid=
echo "A page of another application's." >"$work/page.txt"

cleanup_test() {
  [[ -n $agent_pid ]] && kill "$agent_pid" 2>/dev/null
}

# submit QUEUE [LP-OPTION...]: another application's job; prints its number.
submit() {
  local queue=$1
  shift
  lp -d "$queue" "$@" "$work/page.txt" | sed -n "s/^request id is $queue-\([0-9]*\) .*/\1/p"
}

# state JOB: the job's state and identifiers as the spooler has them now, "pending-held - -".
state() { "$jobs_tool" "$socket" | sed -n "s/^$1 //p"; }

# expect_state NAME JOB WANTED: the job is (still) as WANTED says.
expect_state() {
  local got
  got=$(state "$2")
  if [[ $got != "$3" ]]; then
    echo "FAIL $1: job $2 is \"$got\", not \"$3\""
    status=1
  else
    echo "ok $1: job $2 $got"
  fi
}

# expect_released NAME JOB USER ACCOUNT: the job printed, carrying the identifiers.
expect_released() {
  local recorded
  recorded=$("$job_attributes" "$socket" "$2" 2>&1)
  local wanted="job-state (enum) = completed
job-accounting-user-id (nameWithoutLanguage) = $3
job-account-id (nameWithoutLanguage) = $4"
  if [[ $(head -n 3 <<<"$recorded") != "$wanted" ]]; then
    echo "FAIL $1: job $2 was recorded as:"
    echo "$recorded"
    status=1
  else
    echo "ok $1: job $2 released with its identifiers"
  fi
}

# expect_lines NAME FILE WANTED: the agent's own lines in FILE are WANTED.
expect_lines() {
  local got
  got=$(grep '^agent: [^ ]*-[0-9][0-9]* ' "$2")
  if [[ $got != "$3" ]]; then
    echo "FAIL $1: the agent said:"
    cat "$2"
    echo "--- instead of:"
    echo "$3"
    status=1
  fi
}

# no_identifiers NAME FILE...: no line but a ticket line holds an identifier.
no_identifiers() {
  local name=$1
  shift
  if grep -v '^ticket ' "$@" | grep -q -e mtaylor -e PRJ-2024-17 -e jsmith -e 'R&D 4711'; then
    echo "FAIL $name: an identifier outside the ticket lines:"
    grep -v '^ticket ' "$@" | grep -e mtaylor -e PRJ-2024-17 -e jsmith -e 'R&D 4711'
    status=1
  fi
}

# wait_for FILE PATTERN: until a line of FILE matches, at most 30 seconds.
wait_for() {
  for _ in $(seq 300); do
    grep -q -e "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: \"$2\" never appeared in $1:"
  cat "$1"
  status=1
  return 1
}

# start_agent NAME ARG...: the agent in the background, its output in $work/NAME.out and .err.
start_agent() {
  local name=$1
  shift
  "$print_dialog" --agent --agent-wait 1 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  agent_pid=$!
}

# expect_done NAME: the agent, stopped, exited 0.
expect_done() {
  [[ $code == 0 ]] && return
  echo "FAIL $1: the agent exited $code"
  cat "$work/$1.err"
  status=1
}

# finish_agent NAME: waits for the agent to stop by itself, at most 60 seconds; its exit status in $code.
finish_agent() {
  for _ in $(seq 600); do
    kill -0 "$agent_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$agent_pid" 2>/dev/null; then
    echo "FAIL $1: the agent did not stop"
    kill "$agent_pid"
    status=1
  fi
  wait "$agent_pid"
  code=$?
  agent_pid=
}

# Held before the agent starts: two of this user's jobs on the served queue, one on the queue the
# extension does not serve, and another user's. Two dialogs, one after the other; the others untouched.
first=$(submit office)
second=$(submit office)
unserved=$(submit kestrel)
foreign=$(submit office -U someoneelse)
start_agent held --agent-jobs 2 --settings "$examples/settings.plist" -e open -e "click print"
finish_agent held
expect_done held
expect_lines held "$work/held.out" "agent: office-$first held
agent: office-$first released
agent: office-$second held
agent: office-$second released"
expect_released held_first "$first" mtaylor PRJ-2024-17
expect_released held_second "$second" mtaylor PRJ-2024-17
expect_state unserved_queue "$unserved" "pending-held - -"
expect_state other_user "$foreign" "pending-held - -"
no_identifiers held "$work/held.out" "$work/held.err"
for job in "$first" "$second"; do
  grep -qx "print-dialog: note: agent: the job office-$job was released, but the notification could not be shown: there is no session bus: .*" \
    "$work/held.err" || {
    echo "FAIL no_session_bus: the notification of office-$job that could not be shown is not told in its line"
    cat "$work/held.err"
    status=1
  }
done

# A job that comes while the agent watches, woken by the spooler's event; its dialog starts from the
# settings the last released job of the queue had, so that Print alone bills the same account.
[[ -f $XDG_CONFIG_HOME/print-dialog/queues/office.plist ]] || {
  echo "FAIL saved: no settings were kept for the queue"
  status=1
}
start_agent later --agent-jobs 1 -e open -e "click print"
wait_for "$work/later.out" "^agent: watching"
later=$(submit office)
finish_agent later
expect_done later
expect_lines later "$work/later.out" "agent: office-$later held
agent: office-$later released"
expect_released later "$later" mtaylor PRJ-2024-17
no_identifiers later "$work/later.out" "$work/later.err"

# Cancel in the dialog cancels the job; the end of the actions leaves it held. A table of cases:
# NAME ACTION LINE STATE.
while IFS='|' read -r name action line wanted; do
  job=$(submit office)
  start_agent "$name" --agent-jobs 1 -e open -e "$action"
  finish_agent "$name"
  expect_done "$name"
  expect_lines "$name" "$work/$name.out" "agent: office-$job held
agent: office-$job $line"
  expect_state "$name" "$job" "$wanted"
done <<'CASES'
cancel|click cancel|cancelled|canceled - -
walk_away|summary|left held|pending-held - -
CASES

# A dialog that cannot load its bundle, and one that crashes: the job stays held, the agent says so
# and goes on with the next job, whose dialog prints. The actions come through a pipe that each
# dialog opens in turn: the first is killed while it waits there, the second is given Print. A new run
# of the agent gives the jobs left held their dialog again: they are cancelled before each, so that it
# sees only its own.
cancel -a office 2>/dev/null
broken=$(submit office)
start_agent broken --agent-jobs 1 --bundle "$work/no-such.plugin" -e "click print"
finish_agent broken
expect_lines broken "$work/broken.out" "agent: office-$broken held
agent: office-$broken dialog failed (exit status 3)"
expect_state broken "$broken" "pending-held - -"
cancel -a office 2>/dev/null
crashing=$(submit office)
survivor=$(submit office)
mkfifo "$work/actions"
start_agent crash --agent-jobs 2 --script "$work/actions"
wait_for "$work/crash.out" "^agent: office-$crashing held"
child=
for _ in $(seq 100); do
  child=$(pgrep -P "$agent_pid" | head -n 1)
  [[ -n $child ]] && break
  sleep 0.1
done
[[ -n $child ]] && kill -ABRT "$child"
wait_for "$work/crash.out" "^agent: office-$survivor held"
printf 'open\nclick print\n' >"$work/actions"
finish_agent crash
expect_done crash
expect_lines crash "$work/crash.out" "agent: office-$crashing held
agent: office-$crashing dialog failed (signal 6)
agent: office-$survivor held
agent: office-$survivor released"
expect_state crash "$crashing" "pending-held - -"
expect_released crash_survivor "$survivor" mtaylor PRJ-2024-17
cancel -a office 2>/dev/null

# The subscriptions the spooler keeps, of every user.
subscriptions() {
  ipptool -tv "ipp://$(printf %s "$socket" | sed 's|/|%2F|g')/" /usr/share/cups/ipptool/get-subscriptions.test 2>/dev/null |
    grep -c 'notify-subscription-id (integer)'
}

# The spooler restarted while the agent watches: it says so in one line, subscribes again, and goes on
# with the jobs that come; the job released before is not released again.
start_agent restart --agent-jobs 2 -e open -e "click print"
wait_for "$work/restart.out" "^agent: watching"
before=$(submit office)
wait_for "$work/restart.out" "^agent: office-$before released"
cupsd_stop "$work"
wait_for "$work/restart.out" "^agent: the spooler is away"
cupsd_start "$work" || fail "the spooler did not start again"
after=$(submit office)
finish_agent restart
expect_done restart
expect_lines restart "$work/restart.out" "agent: office-$before held
agent: office-$before released
agent: office-$after held
agent: office-$after released"
[[ $(grep -c '^agent: the spooler is away' "$work/restart.out") == 1 ]] || {
  echo "FAIL restart: the spooler's absence is not told in one line"
  cat "$work/restart.out"
  status=1
}
expect_released restart_after "$after" mtaylor PRJ-2024-17
# The subscription made before the restart, which the spooler kept, is cancelled as well as the new one.
left=$(subscriptions)
[[ $left == 0 ]] || {
  echo "FAIL restart: the spooler keeps $left subscriptions after the agent"
  status=1
}

# SIGTERM ends the agent at once, its subscription cancelled.
start_agent term -e open
wait_for "$work/term.out" "^agent: watching"
watching=$(subscriptions)
kill -TERM "$agent_pid"
finish_agent term
left=$(subscriptions)
if [[ $code != 0 || $left -ge $watching ]]; then
  echo "FAIL term: exit $code, subscriptions $watching while watching and $left after"
  cat "$work/term.out" "$work/term.err"
  status=1
else
  echo "ok term: the agent stopped and cancelled its subscription"
fi

# Kept settings that cannot be read: the dialog starts without them and says so, and the release keeps
# the new ones in their place.
printf 'not a property list' >"$XDG_CONFIG_HOME/print-dialog/queues/office.plist"
damaged=$(submit office)
start_agent damaged --agent-jobs 1 --script "$cases/tallydex_type2.scn"
finish_agent damaged
expect_done damaged
expect_released damaged "$damaged" jsmith "R&D 4711"
if ! grep -q "the settings kept for queue office in .* cannot be read" "$work/damaged.err" ||
  ! grep -q jsmith "$XDG_CONFIG_HOME/print-dialog/queues/office.plist"; then
  echo "FAIL damaged: the damaged settings were not told of, or not replaced"
  cat "$work/damaged.err"
  status=1
fi

# print-dialog's own job does not wait on the holding queue: it prints at once.
"$print_dialog" --cups-queue office --script "$cases/tallydex_type2.scn" >"$work/own.out" 2>"$work/own.err"
own=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$work/own.out")
if [[ -z $own ]]; then
  echo "FAIL own: the dialog's own job was not sent"
  cat "$work/own.out" "$work/own.err"
  status=1
else
  expect_released own "$own" jsmith "R&D 4711"
fi

# Whatever the dialogs did, no line of the agent's or theirs but a ticket line held the identifiers.
no_identifiers all "$work"/*.out "$work"/*.err

[[ $status == 0 ]] || cupsd_log_tail "$work"
exit $status
