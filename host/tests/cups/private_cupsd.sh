# A private CUPS spooler for a test: its own configuration and state, all in a directory of the
# test's, listening on a socket there alone, with one queue whose device is a file there. Sourced.
#
#   start_private_cupsd CUPSD WORK QUEUE PPD
#
# On success CUPS_SERVER names its socket and private_cupsd_pid its process; on failure
# private_cupsd_error says why and the status is 1. The queue's jobs go to WORK/printed.
start_private_cupsd() {
  local cupsd=$1 work=$2 queue=$3 ppd=$4
  local socket=$work/cups.sock
  mkdir -p "$work/conf/ppd" "$work/state" "$work/cache" "$work/log" "$work/spool/tmp"
  cat >"$work/conf/cupsd.conf" <<EOF
Listen $socket
Browsing No
WebInterface No
LogLevel ${CUPS_TEST_LOG_LEVEL:-info}
DefaultAuthType None
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$work/conf/cups-files.conf" <<EOF
ServerRoot $work/conf
StateDir $work/state
CacheDir $work/cache
RequestRoot $work/spool
TempDir $work/spool/tmp
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
FileDevice Yes
Printcap $work/state/printcap
EOF
  cp "$ppd" "$work/conf/ppd/$queue.ppd"
  cat >"$work/conf/printers.conf" <<EOF
<Printer $queue>
Info Accounting test queue
DeviceURI file://$work/printed
State Idle
Accepting Yes
</Printer>
EOF
  "$cupsd" -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
  private_cupsd_pid=$!
  for _ in $(seq 100); do
    [[ -S $socket ]] && break
    if ! kill -0 "$private_cupsd_pid" 2>/dev/null; then
      private_cupsd_error="cupsd stopped on start: $(cat "$work/log/cupsd.out")"
      return 1
    fi
    sleep 0.1
  done
  if [[ ! -S $socket ]]; then
    private_cupsd_error="cupsd did not open its socket $socket"
    return 1
  fi
  export CUPS_SERVER=$socket
}
