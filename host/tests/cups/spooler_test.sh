# Sourced by the spooler tests after their arguments are read: how a test skips and fails, and its
# temporary directory, beside the cupsd helpers of cupsd.sh; the caller sets $cases.
#
#   spooler_test_begin NAME   makes $work (cupsd_directory NAME); however the test ends, every
#                             spooler it started is stopped, its own cleanup_test runs (when it
#                             defines one) and $work is removed (CUPS_TEST_KEEP=1 keeps it).
source "$cases/cupsd.sh"

# What the tests read is the dialog's and libcups's English (the password prompt among it), whatever
# the locale of the person running them.
export LC_ALL=C LANG=C
unset LANGUAGE LC_MESSAGES

skip() {
  echo "SKIP: $*"
  exit 77
}

# A failure's report ends with the logs of the spooler in $spooler_dir ($work unless the test says).
fail() {
  echo "FAIL: $*"
  cupsd_log_tail "${spooler_dir:-$work}"
  exit 1
}

find_cupsd || skip "cupsd is not installed (package cups-daemon; scripts/setup installs it)"

spooler_test_end() {
  cupsd_stop_all
  if declare -F cleanup_test >/dev/null; then cleanup_test; fi
  [[ -n ${CUPS_TEST_KEEP:-} ]] || rm -rf "$work"
}

spooler_test_begin() {
  work=$(cupsd_directory "$1") || { echo "FAIL: no temporary directory for the spooler"; exit 1; }
  trap spooler_test_end EXIT
  trap 'exit 1' INT TERM HUP
}
