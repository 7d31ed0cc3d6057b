#!/usr/bin/env bash
# A document of 256 MiB streams to the spooler without the dialog's memory growing with it: the
# dialog prints a 1 MiB page, then a 256 MiB file (sparse, made here) and 256 MiB through a pipe, to a
# private cupsd on its socket; each job must hold the whole document, and the dialog's peak memory
# with a large one may exceed the 1 MiB run's by far less than the document (64 MiB), and stay below
# half the document. The documents and the spooler's copies of them go with the temporary directory.
#
#   large_document.sh PRINT_DIALOG CASES_DIR EXAMPLES_DIR
#
# Exit status 0 all passed, 1 a failure, 77 cupsd or GNU time is not installed (scripts/setup
# installs both).
set -uo pipefail

print_dialog=$1
cases=$2
examples=$3
large=$((256 * 1024 * 1024))
max_growth_kib=$((64 * 1024))

source "$cases/spooler_test.sh"
[[ -x /usr/bin/time ]] || skip "GNU time is not installed (package time; scripts/setup installs it)"

spooler_test_begin large
writer=
cleanup_test() {
  [[ -z $writer ]] || kill "$writer" 2>/dev/null
}

# The printer throws the pages away: only the spooler's copy of each document is kept.
cupsd_configure "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
cupsd_start "$work" || fail "the spooler did not start"
export CUPS_SERVER=$work/cups.sock

# send NAME DOCUMENT SIZE: prints DOCUMENT with identifiers; the job must hold SIZE bytes. Sets peak to
# the dialog's peak memory in KiB.
send() {
  local name=$1 document=$2 size=$3 code job held
  /usr/bin/time -f %M -o "$work/$name.peak" "$print_dialog" --settings "$examples/settings.plist" \
    -e "click print" --cups-queue office --document "$document" >"$work/$name.out" 2>"$work/$name.err"
  code=$?
  job=$(sed -n 's/^job: office-\([0-9][0-9]*\)$/\1/p' "$work/$name.out")
  [[ $code -eq 0 && -n $job ]] || fail "$name: print-dialog exited $code: $(cat "$work/$name.err")"
  held=$(stat -c %s "$work/spool/$(printf 'd%05d-001' "$job")" 2>/dev/null || echo none)
  [[ $held == "$size" ]] || fail "$name: job $job holds $held bytes of the $size sent"
  peak=$(tail -n 1 "$work/$name.peak")
  echo "ok $name: job $job, $size bytes, peak memory $peak KiB"
}

yes "a line of the page, to fill one mebibyte" | head -c $((1024 * 1024)) >"$work/small.txt"
send small "$work/small.txt" $((1024 * 1024))
small_peak=$peak

truncate -s "$large" "$work/large.txt"
send large_file "$work/large.txt" "$large"
file_peak=$peak
rm -f "$work/large.txt" "$work"/spool/d*-001

mkfifo "$work/large.pipe"
yes "a line of the long document that comes through a pipe" | head -c "$large" >"$work/large.pipe" &
writer=$!
send large_pipe "$work/large.pipe" "$large"
pipe_peak=$peak
wait "$writer"
writer=

status=0
for run in "file $file_peak" "pipe $pipe_peak"; do
  set -- $run
  growth=$(($2 - small_peak))
  # A dialog that took room for the whole document from the start would grow by nothing.
  if [[ $2 -gt $((large / 1024 / 2)) ]]; then
    echo "FAIL large $1: the dialog's peak memory was $2 KiB, half the document or more"
    status=1
  elif [[ $growth -gt $max_growth_kib ]]; then
    echo "FAIL large $1: the dialog's peak memory grew by $growth KiB with the document, more than $max_growth_kib KiB"
    status=1
  else
    echo "ok large $1: the dialog's peak memory grew by $growth KiB with the document"
  fi
done
[[ $status -eq 0 ]] || fail "see above"
echo "all cases passed"
