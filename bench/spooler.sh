#!/usr/bin/env bash
# The spooler's figures, against one private cupsd that this script starts and stops, reached over its
# Unix socket as the users of a desktop reach their own spooler:
#   send_vs_lp           the whole road of one job with --cups-queue (a print-dialog process that
#                        fetches the queue's PPD, serves the panel and sends the page with its
#                        identifiers) against lp sending the same page with the same identifiers to the
#                        same queue;
#   help_vs_lp_help      print-dialog --help against lp --help: what starting the program costs, with
#                        nothing done;
#   send_ms, lp_ms, help_ms, lp_help_ms  the medians of the four;
#   send_rss_growth_kib  the dialog's peak memory with a 256 MiB document less that with a 1 MiB one,
#                        the median of three pairs.
# Each ratio is taken pair by pair, in turns which goes first, and its line gives the median of the
# pairs' ratios and then their least and greatest: "NAME MEDIAN MIN MAX". Writes one line a figure to
# OUT; says why and writes none when cupsd, lp or GNU time is missing (scripts/setup installs them).
# Exit status 1 when a dialog or lp fails. The documents go with the temporary directory.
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

cupsd_configure "$work"
cupsd_queue "$work" office "$cases/queue.ppd" "file:///dev/null"
if ! cupsd_start "$work" >"$work/start.log"; then
  echo "spooler.sh: no spooler figures: the spooler did not start: $(cat "$work/start.log")" >&2
  exit 0
fi
export CUPS_SERVER=$work/cups.sock

dialog() {
  "$print_dialog" --settings "$examples/settings.plist" -e "click print" --cups-queue office --document "$1" \
    >"$work/dialog.out" 2>&1 || { echo "spooler.sh: the dialog failed: $(cat "$work/dialog.out")" >&2; exit 1; }
}
baseline() {
  lp -d office -o job-account-id=PRJ-2024-17 -o job-accounting-user-id=mtaylor "$1" >"$work/lp.out" 2>&1 ||
    { echo "spooler.sh: lp failed: $(cat "$work/lp.out")" >&2; exit 1; }
}
dialog_help() {
  "$print_dialog" --help >"$work/help.out" 2>&1 || { echo "spooler.sh: print-dialog --help failed" >&2; exit 1; }
}
# lp --help ends with status 1 once it has printed its usage; the usage is read back by the shell
# itself, since another process would count in lp's time.
lp_help() {
  local usage=
  lp --help >"$work/lp-help.out" 2>&1
  read -r -n 9 usage <"$work/lp-help.out"
  [[ $usage == "Usage: lp" ]] || { echo "spooler.sh: lp --help printed no usage" >&2; exit 1; }
}
# timed COMMAND...: runs COMMAND in this shell, no subshell around it to add its own cost, and sets
# elapsed to its wall time in microseconds.
timed() {
  local start=${EPOCHREALTIME/./}
  "$@"
  elapsed=$((${EPOCHREALTIME/./} - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# paired NAME A_NAME B_NAME A... -- B...: runs A and B in pairs, in turns which goes first, after one
# run of each that is not counted (so that neither pays for the spooler's and the page cache's first
# use); writes NAME's line of ratios and the medians of A's and B's wall times in milliseconds.
paired() {
  local name=$1 a_name=$2 b_name=$3 a=() b=() i s l
  shift 3
  while [[ $1 != -- ]]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "${a[@]}"
  "${b[@]}"
  : >"$work/ratios" >"$work/a" >"$work/b"
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2)); then
      timed "${a[@]}"
      s=$elapsed
      timed "${b[@]}"
      l=$elapsed
    else
      timed "${b[@]}"
      l=$elapsed
      timed "${a[@]}"
      s=$elapsed
    fi
    echo "$s" >>"$work/a"
    echo "$l" >>"$work/b"
    awk -v s="$s" -v l="$l" 'BEGIN { print s / l }' >>"$work/ratios"
  done
  echo "$name $(median <"$work/ratios") $(sort -g "$work/ratios" | awk 'NR == 1 { least = $1 } END { print least, $1 }')" >>"$out"
  echo "$a_name $(median <"$work/a" | awk '{ print $1 / 1000 }')" >>"$out"
  echo "$b_name $(median <"$work/b" | awk '{ print $1 / 1000 }')" >>"$out"
}

page=$examples/page.txt
paired send_vs_lp send_ms lp_ms dialog "$page" -- baseline "$page"
paired help_vs_lp_help help_ms lp_help_ms dialog_help -- lp_help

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
