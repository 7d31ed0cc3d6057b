# Sourced by the spooler tests and benchmarks: a system bus of their own, on a socket in $work, that
# lets every user do what they ask; the printer asks it for DNS-SD, the spooler's D-Bus notifier
# tells its events there, and the agent hears them there. The caller has set $work (and sourced
# spooler_test.sh, or defined skip and fail).
#
#   system_bus_start         starts the bus (once); skips (77) when dbus-daemon is not installed;
#                            sets $bus_address
#   system_bus_for_spooler DIR   the spooler of DIR (cupsd_configure) tells its notifier of the bus
#   system_bus_stop          stops it
bus_pid=
bus_address=

system_bus_start() {
  [[ -z $bus_pid ]] || return 0
  command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed (package dbus-daemon; scripts/setup installs it)"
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
  [[ -S $work/bus ]] || fail "the bus did not start: $(cat "$work/bus.log")"
  bus_address=unix:path=$work/bus
}

system_bus_for_spooler() {
  echo "SetEnv DBUS_SYSTEM_BUS_ADDRESS $bus_address" >>"$1/conf/cups-files.conf"
}

system_bus_stop() {
  [[ -n $bus_pid ]] || return 0
  kill "$bus_pid" 2>/dev/null
  wait "$bus_pid" 2>/dev/null
  bus_pid=
}
