#!/usr/bin/env bash
# Identifiers with blanks in the spooler's page log. cupsd writes each job's page-log line from its
# PageLogFormat, copying the values as they stand: an account ID of "R&D 4711" spreads over two of the
# default format's blank-separated fields, while the job's own attributes keep it whole. With the
# format the README gives, fields separated by tabs (which no identifier can hold), every field reads
# back whole, the user ID's blanks too. A private cupsd per format, reached over its own socket.
# CUPS_TEST_KEEP=1 keeps the directory.
#
#   page_log.sh PRINT_DIALOG JOB_ATTRIBUTES CASES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd is not installed (scripts/setup installs it).
set -uo pipefail

print_dialog=$1
job_attributes=$2
cases=$3

source "$cases/spooler_test.sh"

spooler_test_begin page_log

tab=$'\t'
# The standard items, as cupsd.conf(5) gives them, and the README's tab-separated format.
standard_format='%p %u %j %T %P %C %{job-billing} %{job-originating-host-name} %{job-name} %{media} %{sides}'
tab_format="%p$tab%u$tab%j$tab%T$tab%{job-accounting-user-id}$tab%{job-account-id}$tab%{job-name}"

# print_job NAME FORMAT: a spooler logging in FORMAT, a Tallydex department job billed to "R&D 4711"
# by the user "J Smith"; sets $spooler_dir and $job.
print_job() {
  local name=$1 format=$2 code
  spooler_dir=$work/$name
  cupsd_configure "$spooler_dir"
  printf 'PageLogFormat %s\n' "$format" >>"$spooler_dir/conf/cupsd.conf"
  cupsd_queue "$spooler_dir" office "$cases/queue.ppd" "file://$spooler_dir/printed"
  cupsd_start "$spooler_dir" || fail "$name: the spooler did not start"
  CUPS_SERVER=$spooler_dir/cups.sock "$print_dialog" -e open -e "select 100 2" -e "click 300" -e "select 92 2" \
    -e 'type 302 "J Smith"' -e 'type 304 "R&D 4711"' -e "click print" --cups-queue office \
    >"$spooler_dir/dialog.out" 2>"$spooler_dir/dialog.err"
  code=$?
  job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$spooler_dir/dialog.out")
  [[ $code -eq 0 && -n $job ]] || fail "$name: print-dialog exited $code: $(cat "$spooler_dir/dialog.out" "$spooler_dir/dialog.err")"
  # Read back once the job has finished, so that its page is logged.
  "$job_attributes" "$spooler_dir/cups.sock" "$job" >"$spooler_dir/recorded" 2>&1 ||
    fail "$name: the spooler's record of job $job cannot be read: $(cat "$spooler_dir/recorded")"
  for _ in $(seq 50); do
    [[ -s $spooler_dir/log/page_log ]] && break
    sleep 0.1
  done
  [[ -s $spooler_dir/log/page_log ]] || fail "$name: the spooler logged no page for job $job"
}

# The job's attributes hold both identifiers whole, whatever the page log makes of them.
print_job standard "$standard_format"
grep -qxF 'job-accounting-user-id (nameWithoutLanguage) = J Smith' "$spooler_dir/recorded" &&
  grep -qxF 'job-account-id (nameWithoutLanguage) = R&D 4711' "$spooler_dir/recorded" ||
  fail "standard: the job's attributes do not hold the identifiers whole: $(cat "$spooler_dir/recorded")"
echo "ok job attributes: $(grep '^job-account' "$spooler_dir/recorded" | tr '\n' ' ')"

# The standard format: the account ID is the job's billing, and its blank makes two fields of it, so
# that every field after it is one further on than a reader counting blanks expects.
line=$(tail -n 1 "$spooler_dir/log/page_log")
read -r -a fields <<<"$line"
[[ ${fields[7]:-} == R\&D && ${fields[8]:-} == 4711 && ${fields[9]:-} == localhost && ${fields[10]:-} == page.txt ]] ||
  fail "standard: the page log's line is not as the README describes it: $line"
echo "ok standard format: ${#fields[@]} blank-separated fields, the account ID in two: $line"

# The tab-separated format: each identifier is one field, blanks and all.
print_job tabs "$tab_format"
line=$(tail -n 1 "$spooler_dir/log/page_log")
IFS=$tab read -r -a fields <<<"$line"
[[ ${#fields[@]} -eq 7 && ${fields[0]} == office && ${fields[2]} == "$job" && ${fields[4]} == "J Smith" &&
  ${fields[5]} == "R&D 4711" && ${fields[6]} == page.txt ]] ||
  fail "tabs: the page log's fields are not whole: $(printf '%q' "$line")"
echo "ok tab-separated format: user \"${fields[4]}\", account \"${fields[5]}\""

echo "all cases passed"
