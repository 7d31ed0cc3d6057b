#!/usr/bin/env bash
# The accounting agent under load: four users of this machine, made here, each with an agent of their
# own (their own configuration folder, their own settings whose identifiers name them), and 100 jobs in
# all that they print with lp to one private cupsd, whose queue holds every new job and passes it to a
# real IPP printer (ippeveprinter) on the loopback. The spooler is stopped and started again on the same
# state while the agents work, and while one dialog (the straddler's) is open: its Print meets no
# spooler. Then:
#   - every job completed: none lost, the ones held across the restart among them, the straddler's
#     given a new dialog once the spooler was back;
#   - every job released exactly once, by its owner: the spooler's log tells one release of each, by
#     the job's own user, and the agents' lines one "released" each, from the owner's agent alone;
#   - none crossed: the printer got each job (known by its title) with its owner's identifiers, as its
#     owner, with the document its owner sent; a copy the spooler sent again after the restart is the
#     same job, never another user's identifiers;
#   - a dialog killed (SIGKILL) while it waits for its actions leaves its job held without identifiers;
#     its agent says so and goes on with the next job;
#   - each user's settings kept for the queue are that user's.
# Every wait is bounded; the agents are stopped with SIGTERM once the jobs are done, and the users
# and every process started here are removed however the test ends.
#
#   agent_load.sh PRINT_DIALOG CUPS_JOBS CASES_DIR EXAMPLES_DIR LIBRARY_DIR RESOURCES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 skipped: not root (users are made), cupsd, ippeveprinter or
# dbus-daemon is not installed, or the printer cannot listen on the loopback here.
set -uo pipefail

print_dialog=$1
cups_jobs=$2
cases=$3
examples=$4
library_dir=$5
resources=$6
users_count=4
jobs_each=25

source "$cases/spooler_test.sh"
[[ $(id -u) -eq 0 ]] || skip "the users who print are made by the test, which needs root"
command -v useradd >/dev/null && command -v userdel >/dev/null && command -v setpriv >/dev/null &&
  command -v unshare >/dev/null || skip "useradd, userdel, setpriv or unshare is missing"
source "$cases/ipp_printer.sh"

spooler_test_begin agentload
users=()
agent_pids=()
feeder_pid=
cleanup_test() {
  local pid user
  [[ -z $feeder_pid ]] || kill "$feeder_pid" 2>/dev/null
  for pid in "${agent_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${agent_pids[@]}"; do wait "$pid" 2>/dev/null; done
  # Whatever a user of the test's own still runs goes before the user does.
  for user in "${users[@]}"; do
    pkill -KILL -u "$user" 2>/dev/null
    userdel "$user" 2>/dev/null
  done
  ipp_printer_stop
}

for n in $(seq "$users_count"); do
  user=pdload$$u$n
  useradd -M -N -s /usr/sbin/nologin "$user" 2>"$work/useradd.err" || skip "no user can be made: $(cat "$work/useradd.err")"
  users+=("$user")
done

# Each user is shown what print-dialog reads, wherever the build is, in a mount namespace of their own.
source "$cases/namespaces.sh"
client_ns=
mkdir -p "$work/client"
as_nobody=(setpriv --reuid="${users[0]}" --regid="$(id -g "${users[0]}")" --clear-groups)
user_view "$print_dialog" "$library_dir" "$examples" "$resources"
# as_owner USER [NAME=VALUE...] COMMAND...: COMMAND as USER, with a home and configuration of its own.
as_owner() {
  local user=$1
  shift
  local as_nobody=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
  as_user HOME="$work/home-$user" XDG_CONFIG_HOME="$work/config-$user" CUPS_SERVER="$socket" \
    DBUS_SYSTEM_BUS_ADDRESS="$bus_address" LC_ALL=C "$@"
}
for user in "${users[@]}"; do
  mkdir -p "$work/home-$user" "$work/config-$user"
  chown "$user" "$work/home-$user" "$work/config-$user"
done

ipp_printer_start
socket=$work/cups.sock
cupsd_configure "$work"
# The machine's system bus is the printer's: the spooler's notifier tells the agents of each event
# there, so that they ask the spooler at once rather than at the minute it names.
system_bus_for_spooler "$work"
ipp_printer_ppd "$cases/queue.ppd" >"$work/office.ppd"
# The backend goes on to the next job once the printer took this one, rather than asking after it until
# it is printed (waitjob), and asks the printer nothing over SNMP, which it does not answer.
cupsd_queue "$work" office "$work/office.ppd" "$device?waitjob=false&snmp=false"
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$socket
lpadmin -p office -o job-hold-until-default=indefinite || fail "the queue cannot be made to hold its jobs"

status=0
problem() {
  echo "FAIL $*"
  status=1
}

# submit USER TITLE: the user's job, its document naming it; prints its number.
submit() {
  local user=$1 title=$2
  printf 'The page of %s.\n' "$title" >"$work/documents/$title"
  as_owner "$user" lp -d office -t "$title" "$work/documents/$title" 2>>"$work/lp.err" |
    sed -n 's/^request id is office-\([0-9]*\) .*/\1/p'
}
mkdir -p "$work/documents"
chmod 755 "$work/documents"

# Each user's dialogs start from settings of their own, whose identifiers name the user, and print.
for user in "${users[@]}"; do
  sed -e "s/PRJ-2024-17/account-$user/" -e "s/mtaylor/user-$user/" "$examples/settings.plist" >"$work/settings-$user.plist"
done
actions=(open "click print")

# start_agent USER ARG...: the user's agent in the background, its lines in $work/agent-USER.out and .err;
# the shell that waits for it in agent_pids, the agent itself in agents (the user's first process).
agents=()
start_agent() {
  local user=$1 pid=
  shift
  as_owner "$user" "$print_dialog" --agent "$@" >"$work/agent-$user.out" 2>"$work/agent-$user.err" &
  agent_pids+=($!)
  for _ in $(seq 100); do
    pid=$(pgrep -o -u "$user" -x print-dialog) && break
    sleep 0.05
  done
  [[ -n $pid ]] || fail "the agent of $user did not start: $(cat "$work/agent-$user.err")"
  agents+=("$pid")
}

# released_count: the "released" lines of every agent so far.
released_count() { cat "$work"/agent-*.out 2>/dev/null | grep -c ' released$'; }

# wait_until SECONDS COMMAND...: until COMMAND succeeds, at most SECONDS; false when it never did.
wait_until() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
at_least_released() { (($(released_count) >= $1)); }

# The first user's dialogs read their actions from a pipe, which this feeder writes for each dialog in
# turn. The victim's dialog is killed while it waits there. The straddler's first dialog is given its
# actions only once the spooler has been stopped: its Print meets no spooler, and its job must be
# handled again once the spooler is back.
first=${users[0]}
mkfifo "$work/actions"
chown "$first" "$work/actions"
feed() {
  local agent=$1 victim=$2 straddler=$3 child job straddled=
  while kill -0 "$agent" 2>/dev/null; do
    child=$(pgrep -P "$agent" | head -n 1)
    if [[ -z $child ]]; then
      sleep 0.02
      continue
    fi
    job=$(tr '\0' '\n' <"/proc/$child/cmdline" 2>/dev/null | sed -n '/^--held-job$/{n;p}')
    if [[ $job == "$victim" ]]; then
      kill -KILL "$child"
      echo "killed $child" >>"$work/feeder.log"
    else
      if [[ $job == "$straddler" && -z $straddled ]]; then
        straddled=1
        : >"$work/straddler-open"
        for _ in $(seq 600); do [[ -e $work/spooler-stopped ]] && break; sleep 0.1; done
      fi
      printf '%s\n' "${actions[@]}" | timeout 30 tee "$work/actions" >/dev/null
    fi
    while kill -0 "$child" 2>/dev/null; do sleep 0.02; done
    [[ $job == "$straddler" ]] && : >"$work/straddler-done"
  done
}

# Held before any agent starts: the victim, the straddler (the first user's first job of the load),
# then ten jobs of each user.
declare -A owner_of
victim=$(submit "$first" victim)
straddler=$(submit "$first" "job-$first-1")
[[ -n $victim && -n $straddler ]] || fail "lp did not send the first jobs: $(cat "$work/lp.err")"
owner_of[$straddler]=$first
submit_round() {
  local from=$1 to=$2 n user job
  for n in $(seq "$from" "$to"); do
    for user in "${users[@]}"; do
      [[ -e $work/documents/job-$user-$n ]] && continue
      job=$(submit "$user" "job-$user-$n")
      [[ -n $job ]] || { problem "lp: the job job-$user-$n was not taken: $(tail -n 2 "$work/lp.err")"; continue; }
      owner_of[$job]=$user
    done
  done
}
submit_round 1 10

start_agent "$first" --settings "$work/settings-$first.plist" --script "$work/actions"
feed "${agents[0]}" "$victim" "$straddler" &
feeder_pid=$!
for user in "${users[@]:1}"; do
  start_agent "$user" --settings "$work/settings-$user.plist" -e "${actions[0]}" -e "${actions[1]}"
done

# Each agent listens on the bus: beside the subscription it asks for events, the spooler keeps one
# whose events its notifier tells there. (Their attributes are their owners' to read.)
agents_watching() { (($(cat "$work"/agent-*.out | grep -c '^agent: watching') >= users_count)); }
wait_until 30 agents_watching || problem "bus: not every agent watches the spooler"
subscriptions=$(ipptool -tv "ipp://$(printf %s "$socket" | sed 's|/|%2F|g')/" /usr/share/cups/ipptool/get-subscriptions.test 2>/dev/null |
  grep -c 'notify-subscription-id (integer)')
[[ $subscriptions == $((2 * users_count)) ]] ||
  problem "bus: the spooler keeps $subscriptions subscriptions of $users_count agents, not two of each"

# More while the agents work; then the spooler stopped and started again on the same state, with jobs
# held and dialogs open; then the rest.
submit_round 11 15
wait_until 120 at_least_released 30 || problem "restart: only $(released_count) jobs released before the restart"
straddler_open() { [[ -e $work/straddler-open ]]; }
wait_until 60 straddler_open || problem "restart: the straddler's dialog never opened"
cupsd_stop "$work"
: >"$work/spooler-stopped"
straddler_done() { [[ -e $work/straddler-done ]]; }
wait_until 30 straddler_done || problem "restart: the straddler's dialog did not end while the spooler was away"
sleep 1
cupsd_start "$work" || fail "the spooler did not start again"
held_at_restart=$(("${#owner_of[@]}" - $(released_count)))
submit_round 16 "$jobs_each"
total=${#owner_of[@]}
[[ $total == $((users_count * jobs_each)) ]] || problem "submit: $total jobs taken of $((users_count * jobs_each))"

# Done: every job of the load has left the spooler's hold and been printed.
completed_count() { "$cups_jobs" "$socket" 2>/dev/null | awk '$2 == "completed"' | wc -l; }
all_completed() { (($(completed_count) >= total)); }
wait_until 120 all_completed || problem "lost: $(completed_count) jobs of $total completed"
for pid in "${agents[@]}"; do kill -TERM "$pid" 2>/dev/null; done
agents_gone() {
  local pid
  for pid in "${agents[@]}"; do kill -0 "$pid" 2>/dev/null && return 1; done
  return 0
}
wait_until 30 agents_gone || problem "an agent did not stop on SIGTERM"
n=0
for pid in "${agent_pids[@]}"; do
  wait "$pid"
  code=$?
  [[ $code == 0 ]] || { problem "agent of ${users[$n]} exited $code"; cat "$work/agent-${users[$n]}.err"; }
  n=$((n + 1))
done
agent_pids=()
kill "$feeder_pid" 2>/dev/null
wait "$feeder_pid" 2>/dev/null
feeder_pid=

"$cups_jobs" "$socket" >"$work/jobs" || fail "the spooler's jobs cannot be read"
# The spooler tells a job completed once the printer took it: the printer's copies come a moment after.
received_count() { find "$work/received" -mindepth 1 -maxdepth 1 -name '[0-9]*' | wc -l; }
all_received() { (($(received_count) >= total)); }
wait_until 30 all_received || problem "printer: $(received_count) jobs received of $total"

# Each job of the load, against the spooler, its log, the agents' lines and what the printer got.
checked=0
answers_lost=0
for job in "${!owner_of[@]}"; do
  user=${owner_of[$job]}
  title=$(printf 'job-%s-' "$user")
  recorded=$(sed -n "s/^$job //p" "$work/jobs")
  [[ $recorded == "completed user-$user account-$user" ]] || problem "job $job of $user: the spooler has \"$recorded\""
  releases=$(grep -c "\[Job $job\] Released by \"" "$work/log/error_log")
  by_owner=$(grep -c "\[Job $job\] Released by \"$user\"" "$work/log/error_log")
  [[ $releases == 1 && $by_owner == 1 ]] ||
    problem "job $job of $user: released $releases times, $by_owner by its owner: $(grep "\[Job $job\] Released" "$work/log/error_log")"
  lines=$(cat "$work"/agent-*.out | grep -c "^agent: office-$job released$")
  own=$(grep -c "^agent: office-$job released$" "$work/agent-$user.out")
  if [[ $lines == 0 ]] && grep -qx "agent: office-$job dialog failed (exit status 5)" "$work/agent-$user.out"; then
    # The release reached the spooler as it stopped, and the answer never came back: the owner's agent
    # cannot know the release took, and says so. The spooler's records above hold the one release.
    answers_lost=$((answers_lost + 1))
  elif [[ $lines != 1 || $own != 1 ]]; then
    problem "job $job of $user: $lines agents' lines tell its release, $own its owner's agent's"
  fi
  checked=$((checked + 1))
done
echo "checked: $checked jobs against the spooler's records, its log and the agents' lines"
# One restart can take the answer to one release at most.
((answers_lost <= 1)) || problem "$answers_lost releases lost their answers in one restart of the spooler"

# What the printer got: each title of the load, with its owner's identifiers and document; a title
# that came twice (sent again by the spooler after its restart) came the same both times.
declare -A copies
for folder in "$work"/received/[0-9]*; do
  [[ -d $folder ]] || continue
  title=$(sed -n 's/^IPP_JOB_NAME=//p' "$folder/attributes")
  [[ $title == victim ]] && { problem "victim: the printer got the killed dialog's job"; continue; }
  user=${title#job-}
  user=${user%-*}
  wanted="IPP_JOB_ACCOUNTING_USER_ID=user-$user
IPP_JOB_ACCOUNT_ID=account-$user
IPP_JOB_ORIGINATING_USER_NAME=$user"
  got=$(grep -e '^IPP_JOB_ACCOUNTING_USER_ID=' -e '^IPP_JOB_ACCOUNT_ID=' -e '^IPP_JOB_ORIGINATING_USER_NAME=' "$folder/attributes")
  [[ $got == "$wanted" ]] || problem "printer: $title came as $(tr '\n' ' ' <<<"$got")"
  cmp -s "$folder/document" "$work/documents/$title" || problem "printer: $title came with another document"
  copies[$title]=$((${copies[$title]:-0} + 1))
done
again=0
for title in $(ls "$work/documents" | grep '^job-'); do
  case ${copies[$title]:-0} in
    0) problem "printer: $title never came" ;;
    1) ;;
    *) again=$((again + 1)) ;;
  esac
done
echo "printer: ${#copies[@]} titles received with their owners' identifiers ($again sent again by the spooler)"

# The straddler's first dialog met no spooler; its job was released by the next, as checked above.
grep -qx "agent: office-$straddler dialog failed (exit status 5)" "$work/agent-$first.out" ||
  problem "straddler: its first dialog did not meet a stopped spooler: $(grep "office-$straddler " "$work/agent-$first.out")"

# The killed dialog: its job held, without identifiers; its agent said so and went on.
recorded=$(sed -n "s/^$victim //p" "$work/jobs")
[[ $recorded == "pending-held - -" ]] || problem "victim: job $victim is \"$recorded\", not held without identifiers"
grep -qx "agent: office-$victim dialog failed (signal 9)" "$work/agent-$first.out" ||
  problem "victim: its agent did not tell of the killed dialog: $(grep "office-$victim " "$work/agent-$first.out")"
(($(grep -c ' released$' "$work/agent-$first.out") == jobs_each)) ||
  problem "victim: the first user's agent released $(grep -c ' released$' "$work/agent-$first.out") jobs after it, not $jobs_each"
grep -q "^killed " "$work/feeder.log" 2>/dev/null || problem "victim: its dialog was never killed"

# The settings each user's agent kept for the queue are that user's.
for user in "${users[@]}"; do
  kept=$work/config-$user/print-dialog/queues/office.plist
  if ! grep -q "user-$user" "$kept" 2>/dev/null || grep -v "user-$user" "$kept" | grep -q "user-pdload"; then
    problem "settings: $user's kept settings are not that user's own"
  fi
done

echo "load: $total jobs of $users_count users, $held_at_restart of them not yet released when the spooler restarted"
if [[ $status != 0 ]]; then
  for user in "${users[@]}"; do
    echo "--- agent of $user"
    grep -v ' \(held\|released\)$' "$work/agent-$user.out" "$work/agent-$user.err"
  done
  cupsd_log_tail "$work"
  exit 1
fi
echo "all cases passed"
