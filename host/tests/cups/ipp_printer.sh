# Sourced by the spooler tests that print to a real IPP printer (ippeveprinter, package cups-ipp-utils)
# on the loopback, after spooler_test.sh:
#
#   ipp_printer_bus         starts the printer's own D-Bus system bus at $work/bus ($bus_pid):
#                           ippeveprinter asks the system bus for DNS-SD even with -r off
#   ipp_printer_start       starts the printer ($printer_pid) at a free port of the loopback; $device
#                           is its URI for a queue. Each job it gets goes into $work/received/ID/ (its
#                           attributes as the print command sees them, IPP_* sorted, and the document),
#                           named once whole. False, with the printer's last words in $work/printer.log,
#                           when it cannot listen here.
#   ipp_printer_stop PID    stops a process of these
ippeveprinter=$(command -v ippeveprinter || echo /usr/sbin/ippeveprinter)

ipp_printer_stop() {
  [[ -n $1 ]] || return 0
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

ipp_printer_bus() {
  cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$work/bus.conf" --nofork >"$work/bus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 100); do [[ -S $work/bus ]] && break; sleep 0.1; done
  [[ -S $work/bus ]] || fail "the printer's bus did not start: $(cat "$work/bus.log")"
}

ipp_printer_start() {
  mkdir -p "$work/received" "$work/printer"
  cat >"$work/print-command" <<COMMAND
#!/bin/sh
set -e
into=$work/received/.\$IPP_JOB_ID
mkdir -p "\$into"
env | grep '^IPP_' | sort >"\$into/attributes"
cat "\$1" >"\$into/document"
mv "\$into" $work/received/\$IPP_JOB_ID
COMMAND
  chmod 755 "$work/print-command"
  # On localhost alone (127.0.0.1 and ::1), at a port that is free.
  local port= candidate
  for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 40000))
    (: </dev/tcp/127.0.0.1/$candidate) 2>/dev/null && continue
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/bus "$ippeveprinter" -n localhost -p "$candidate" -r off \
      -d "$work/printer" -c "$work/print-command" -f text/plain,application/pdf "Accounting printer" \
      >"$work/printer.log" 2>&1 &
    printer_pid=$!
    for _ in $(seq 50); do
      (: </dev/tcp/127.0.0.1/$candidate) 2>/dev/null && { port=$candidate; break; }
      kill -0 "$printer_pid" 2>/dev/null || break
      sleep 0.1
    done
    [[ -n $port ]] && break
    ipp_printer_stop "$printer_pid"
    printer_pid=
  done
  [[ -n $port ]] || return 1
  device=ipp://127.0.0.1:$port/ipp/print
}
