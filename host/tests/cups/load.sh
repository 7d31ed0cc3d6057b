#!/usr/bin/env bash
# The office's shared spooler under load: 16 dialogs at once, 500 in all, each printing one job with
# identifiers of its own, against one private cupsd on its socket. Every job must be recorded exactly
# once, with its own dialog's identifiers, read back with Get-Jobs: none lost, none crossed. Then 500
# more with the spooler stopped and started again once while they run: each dialog has its job
# recorded with its identifiers, or exited 5 with one clear line and no job line.
#
#   load.sh PRINT_DIALOG CUPS_JOBS CASES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd is not installed (scripts/setup installs it).
set -uo pipefail

print_dialog=$1
cups_jobs=$2
cases=$3
dialogs=500
at_once=16

source "$cases/spooler_test.sh"

spooler_test_begin load

cupsd_configure "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$work/cups.sock

# dialog RUN N: one dialog in extended accounting with the identifiers user-RUN-N and account-RUN-N;
# its standard output, standard error and exit status go to $work/RUN/N.*.
dialog() {
  local run=$1 n=$2
  "$print_dialog" -e open -e "select 100 3" -e "click 300" -e "type 302 \"user-$run-$n\"" \
    -e "type 304 \"account-$run-$n\"" -e "click print" --cups-queue office \
    >"$work/$run/$n.out" 2>"$work/$run/$n.err"
  echo $? >"$work/$run/$n.code"
}
export -f dialog
export print_dialog work

# check RUN RESTARTED: every dialog of RUN against what the spooler holds.
check() {
  local run=$1 restarted=$2 n code job recorded sent=0 refused=0 problems=0
  "$cups_jobs" "$CUPS_SERVER" >"$work/$run.jobs" || { echo "FAIL $run: the spooler's jobs cannot be read"; return 1; }
  for n in $(seq "$dialogs"); do
    code=$(cat "$work/$run/$n.code" 2>/dev/null)
    job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$work/$run/$n.out")
    if [[ $code == 0 && -n $job ]]; then
      recorded=$(grep -c "^$job [a-z-]* user-$run-$n account-$run-$n\$" "$work/$run.jobs")
      if [[ $recorded -ne 1 ]]; then
        echo "FAIL $run dialog $n: job $job is not recorded once with its identifiers: $(grep "^$job " "$work/$run.jobs")"
        problems=$((problems + 1))
      fi
      sent=$((sent + 1))
    elif [[ $restarted == yes && $code == 5 && -z $job && $(wc -l <"$work/$run/$n.err") -eq 1 ]] &&
      grep -q '^print-dialog: cannot send the job to queue office: ' "$work/$run/$n.err"; then
      refused=$((refused + 1))
    else
      echo "FAIL $run dialog $n: exit ${code:-none}, $(cat "$work/$run/$n.out" | grep '^job:' || echo 'no job line')"
      cat "$work/$run/$n.err"
      problems=$((problems + 1))
    fi
    [[ $problems -lt 10 ]] || break
  done
  # No job carries identifiers of two dialogs, and none is recorded twice.
  local crossed
  crossed=$(awk -v run="$run" '$3 ~ "^user-" run "-" { u = substr($3, 6); a = substr($4, 9); if (u != a) print; seen[u]++ }
    END { for (u in seen) if (seen[u] > 1) print "twice: " u }' "$work/$run.jobs")
  if [[ -n $crossed ]]; then
    echo "FAIL $run: crossed or doubled jobs: $crossed"
    problems=$((problems + 1))
  fi
  [[ $restarted == yes || $(grep -c " user-$run-" "$work/$run.jobs") -eq $dialogs ]] ||
    { echo "FAIL $run: the spooler holds $(grep -c " user-$run-" "$work/$run.jobs") jobs of $dialogs"; problems=$((problems + 1)); }
  echo "$run: $sent jobs recorded with their own identifiers, $refused dialogs exited 5 with a clear error"
  [[ $problems -eq 0 ]]
}

status=0
mkdir -p "$work/steady" "$work/restart"
seq "$dialogs" | xargs -P "$at_once" -I{} bash -c 'dialog steady {}'
check steady no || status=1

# The same, with the spooler stopped and started again once while the dialogs run.
seq "$dialogs" | xargs -P "$at_once" -I{} bash -c 'dialog restart {}' &
runner=$!
for _ in $(seq 600); do
  [[ $(ls "$work/restart" | grep -c '\.code$') -ge $((dialogs / 3)) ]] && break
  sleep 0.05
done
cupsd_stop "$work"
sleep 0.1
cupsd_start "$work" || fail "the spooler did not start again"
wait "$runner"
check restart yes || status=1

[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
