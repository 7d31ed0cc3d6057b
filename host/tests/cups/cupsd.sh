# Sourced by the spooler tests: private cupsd servers, each in a directory of its own under $work,
# listening only where the test says (its socket there, and an address of a namespace the test made),
# stopped by the test's own exit trap however it ends. The caller sets $work and $cupsd, and calls
# cupsd_stop_all from its trap.
cupsd_pids=()

# cupsd_directory NAME: makes and prints a directory for a spooler, /tmp/cups-NAME.XXXXXX, that its
# backends (run as lp when cupsd runs as root) can reach. Always under /tmp, whatever TMPDIR says and
# wherever the build is: the spooler's socket there must fit a Unix socket's path, 107 bytes at most.
cupsd_directory() {
  local dir
  dir=$(mktemp -d "/tmp/cups-$1.XXXXXX") || return 1
  chmod 755 "$dir"
  echo "$dir"
}

# cupsd_configure DIR [LISTEN...]: the spooler's configuration and state, all in DIR; it listens on
# DIR/cups.sock and on each LISTEN given, and creates its own self-signed credentials in DIR/ssl.
cupsd_configure() {
  local dir=$1 listen
  shift
  mkdir -p "$dir/conf/ppd" "$dir/state" "$dir/cache" "$dir/log" "$dir/spool/tmp" "$dir/ssl"
  chmod 755 "$dir"
  {
    echo "Listen $dir/cups.sock"
    for listen in "$@"; do echo "Listen $listen"; done
    cat <<CONF
ServerName printserver.test
Browsing No
WebInterface No
LogLevel ${CUPS_TEST_LOG_LEVEL:-info}
DefaultAuthType None
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
MaxClients 200
MaxClientsPerHost 200
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  } >"$dir/conf/cupsd.conf"
  cat >"$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerKeychain $dir/ssl
CreateSelfSignedCerts yes
FileDevice Yes
Printcap $dir/state/printcap
CONF
  : >"$dir/conf/printers.conf"
}

# cupsd_queue DIR NAME PPD DEVICE: a queue; PPD "-" makes it a raw queue.
cupsd_queue() {
  local dir=$1 name=$2 ppd=$3 device=$4
  [[ $ppd == - ]] || cp "$ppd" "$dir/conf/ppd/$name.ppd"
  cat >>"$dir/conf/printers.conf" <<CONF
<Printer $name>
Info Accounting test queue $name
DeviceURI $device
State Idle
Accepting Yes
</Printer>
CONF
}

# cupsd_start DIR [NAMESPACE]: starts the spooler (inside the network namespace, when given) and
# waits, at most 10 seconds, for its socket. Its pid is in DIR/pid.
cupsd_start() {
  local dir=$1 netns=${2:-} pid
  # A Unix socket's path holds 107 bytes at most; cupsd cannot listen at a longer one.
  if (($(printf %s "$dir/cups.sock" | wc -c) > 107)); then
    echo "the spooler's socket $dir/cups.sock is longer than a Unix socket's path can be (107 bytes)"
    return 1
  fi
  rm -f "$dir/cups.sock"
  if [[ -n $netns ]]; then
    ip netns exec "$netns" "$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >>"$dir/log/cupsd.out" 2>&1 &
  else
    "$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >>"$dir/log/cupsd.out" 2>&1 &
  fi
  pid=$!
  cupsd_pids+=("$pid")
  echo "$pid" >"$dir/pid"
  for _ in $(seq 100); do
    [[ -S $dir/cups.sock ]] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "cupsd stopped on start: $(tail -n 5 "$dir/log/cupsd.out")"; return 1; }
    sleep 0.1
  done
  echo "cupsd did not open its socket $dir/cups.sock"
  return 1
}

# cupsd_stop DIR: stops the spooler of DIR and waits for it, at most 10 seconds.
cupsd_stop() {
  local pid
  pid=$(cat "$1/pid" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -f "$1/pid"
}

cupsd_stop_all() {
  local pid
  for pid in "${cupsd_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${cupsd_pids[@]}"; do wait "$pid" 2>/dev/null; done
}

# cupsd_log_tail DIR: the end of the spooler's logs, for a failure's report.
cupsd_log_tail() {
  local log
  for log in "$1"/log/error_log "$1"/log/cupsd.out; do
    [[ -s $log ]] && { echo "--- $log"; tail -n 40 "$log"; }
  done
}

find_cupsd() {
  cupsd=$(command -v cupsd || true)
  [[ -n $cupsd ]] || { [[ -x /usr/sbin/cupsd ]] && cupsd=/usr/sbin/cupsd; }
  [[ -n $cupsd ]]
}
