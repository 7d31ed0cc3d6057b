#!/usr/bin/env bash
# The spooler's figures, against one private cupsd on loopback that this script starts and stops:
#   send_vs_lp           the whole road of one job with --cups-queue (a print-dialog process that
#                        fetches the queue's PPD, serves the panel and sends the page with its
#                        identifiers) against lp sending the same page with the same identifiers to the
#                        same queue; run in pairs, in turns which goes first, and the median of the
#                        pairs' ratios of wall times;
#   send_ms, lp_ms       the medians of the two;
#   send_rss_growth_kib  the dialog's peak memory with a 256 MiB document less that with a 1 MiB one,
#                        the median of three pairs.
# Writes one "NAME VALUE" line a figure to OUT; says why and writes none when cupsd, lp or GNU time
# is missing (scripts/setup installs them). Exit status 1 when a dialog or lp fails. The documents go with the temporary directory.
#
#   spooler.sh PRINT_DIALOG EXAMPLES_DIR CUPS_TESTS_DIR OUT [PAIRS]
set -uo pipefail

print_dialog=$1
examples=$2
cases=$3
out=$4
pairs=${5:-31}
: >"$out"

source "$cases/cupsd.sh"
missing() {
  echo "spooler.sh: no spooler figures: $* is not installed (scripts/setup installs it)" >&2
  exit 0
}
find_cupsd || missing "cupsd (package cups-daemon)"
command -v lp >/dev/null || missing "lp (package cups-client)"
[[ -x /usr/bin/time ]] || missing "GNU time (package time)"

work=$(cupsd_directory bench) || { echo "spooler.sh: no temporary directory for the spooler" >&2; exit 1; }
trap 'cupsd_stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# A port of the loopback that nothing listens on, tried until the spooler takes one.
started=
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  (: </dev/tcp/127.0.0.1/$port) 2>/dev/null && continue
  cupsd_configure "$work" "127.0.0.1:$port"
  cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
  cupsd_start "$work" >"$work/start.log" && { started=1; break; }
  cupsd_stop "$work"
done
if [[ -z $started ]]; then
  echo "spooler.sh: no spooler figures: the spooler did not start: $(cat "$work/start.log")" >&2
  exit 0
fi
export CUPS_SERVER=127.0.0.1:$port

page=$examples/page.txt
dialog() {
  "$print_dialog" --settings "$examples/settings.plist" -e "click print" --cups-queue office --document "$1" \
    >"$work/dialog.out" 2>&1 || { echo "spooler.sh: the dialog failed: $(cat "$work/dialog.out")" >&2; exit 1; }
}
baseline() {
  lp -d office -o job-account-id=PRJ-2024-17 -o job-accounting-user-id=mtaylor "$1" >"$work/lp.out" 2>&1 ||
    { echo "spooler.sh: lp failed: $(cat "$work/lp.out")" >&2; exit 1; }
}
# timed COMMAND...: runs COMMAND in this shell, no subshell around it to add its own cost, and sets
# elapsed to its wall time in microseconds.
timed() {
  local start=${EPOCHREALTIME/./}
  "$@"
  elapsed=$((${EPOCHREALTIME/./} - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One of each first, so that neither pays for the spooler's and the page cache's first use.
dialog "$page"
baseline "$page"
: >"$work/ratios" >"$work/send" >"$work/lp"
for ((i = 0; i < pairs; i++)); do
  if ((i % 2)); then
    timed dialog "$page"
    s=$elapsed
    timed baseline "$page"
    l=$elapsed
  else
    timed baseline "$page"
    l=$elapsed
    timed dialog "$page"
    s=$elapsed
  fi
  echo "$s" >>"$work/send"
  echo "$l" >>"$work/lp"
  awk -v s="$s" -v l="$l" 'BEGIN { print s / l }' >>"$work/ratios"
done
echo "send_vs_lp $(median <"$work/ratios")" >>"$out"
echo "send_ms $(median <"$work/send" | awk '{ print $1 / 1000 }')" >>"$out"
echo "lp_ms $(median <"$work/lp" | awk '{ print $1 / 1000 }')" >>"$out"

peak() {
  /usr/bin/time -f %M -o "$work/peak" "$print_dialog" --settings "$examples/settings.plist" -e "click print" \
    --cups-queue office --document "$1" >"$work/dialog.out" 2>&1 ||
    { echo "spooler.sh: the dialog failed: $(cat "$work/dialog.out")" >&2; exit 1; }
  tail -n 1 "$work/peak"
}
yes "a line of the page, to fill one mebibyte" | head -c $((1024 * 1024)) >"$work/small.txt"
truncate -s 256M "$work/large.txt"
: >"$work/growth"
for _ in 1 2 3; do
  small=$(peak "$work/small.txt") || exit 1
  large=$(peak "$work/large.txt") || exit 1
  echo $((large - small)) >>"$work/growth"
  rm -f "$work"/spool/d*-001  # the spooler's copies of the large document
done
echo "send_rss_growth_kib $(median <"$work/growth")" >>"$out"
