# Sourced by the spooler tests that check what the printer itself receives: a real IPP printer
# (ippeveprinter, package cups-ipp-utils) on the loopback, whose print command keeps each job's
# attributes, as ippeveprinter gives them to it (IPP_* variables), and the document it got, in a folder
# of its own under $work/received/ named by the printer's job number once it is whole. The caller has
# sourced spooler_test.sh and set $work, and calls ipp_printer_stop from its cleanup_test.
#
#   ipp_printer_start   skips (77) when ippeveprinter or dbus-daemon is missing or the printer cannot
#                       listen on the loopback here; sets $device, the printer's ipp:// address
#   ipp_printer_stop    stops the printer and its bus (system_bus.sh's, which the spooler may share)
source "$cases/system_bus.sh"
ippeveprinter=$(command -v ippeveprinter || echo /usr/sbin/ippeveprinter)
printer_pid=

ipp_printer_stop_pid() {
  [[ -n $1 ]] || return 0
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

ipp_printer_stop() {
  ipp_printer_stop_pid "$printer_pid"
  printer_pid=
  system_bus_stop
}

ipp_printer_start() {
  [[ -x $ippeveprinter ]] || skip "ippeveprinter is not installed (package cups-ipp-utils; scripts/setup installs it)"
  # The printer's own bus: ippeveprinter asks the system bus for DNS-SD even with -r off.
  system_bus_start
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
    DBUS_SYSTEM_BUS_ADDRESS=$bus_address "$ippeveprinter" -n localhost -p "$candidate" -r off \
      -d "$work/printer" -c "$work/print-command" -f text/plain,application/pdf "Accounting printer" \
      >"$work/printer.log" 2>&1 &
    printer_pid=$!
    for _ in $(seq 50); do
      (: </dev/tcp/127.0.0.1/$candidate) 2>/dev/null && { port=$candidate; break; }
      kill -0 "$printer_pid" 2>/dev/null || break
      sleep 0.1
    done
    [[ -n $port ]] && break
    ipp_printer_stop_pid "$printer_pid"
    printer_pid=
  done
  [[ -n $port ]] || skip "the printer cannot listen on the loopback here: $(tail -n 3 "$work/printer.log")"
  device=ipp://127.0.0.1:$port/ipp/print
}

# The queue's PPD for that printer: the backend sends the document as the type it is (cupsFilter2), so
# that the printer takes text.
ipp_printer_ppd() {
  sed 's|^\*cupsFilter: "\([a-z/]*\) 0 -"|*cupsFilter2: "\1 \1 0 -"|' "$1"
}
