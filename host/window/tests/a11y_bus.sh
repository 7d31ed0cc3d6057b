# The accessibility bus of a window test, private to it: a D-Bus session bus of its own, on which
# at-spi2-core's bus launcher is started on demand, and with it the accessibility bus and its registry.
# Nothing of the person's session bus or accessibility settings is reached. Sourced, once DISPLAY names
# the test's own X server (the launcher notes the bus on its root window):
#   a11y_bus_start   exports DBUS_SESSION_BUS_ADDRESS (and A11Y_PYTHON, a python3 with pyatspi)
#   a11y_bus_stop    ends every process the bus started and removes its directory
# All of them live in one process group of their own, led by the session bus, so that the stop ends
# them all by that group's id, however they were started (the launcher and the registry are started by
# the buses, not by us).

a11y_bus_pid=""
a11y_bus_dir=""

# The launcher's place differs between distributions; Debian's first.
a11y_bus_launcher() {
  local candidate
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
    /usr/lib/at-spi2/at-spi-bus-launcher /usr/libexec/at-spi2/at-spi-bus-launcher; do
    [[ -x "$candidate" ]] && { echo "$candidate"; return 0; }
  done
  return 1
}

# A python3 that has pyatspi: the one on PATH, or the system's own where PATH names another.
a11y_bus_python() {
  local candidate
  for candidate in python3 /usr/bin/python3; do
    command -v "$candidate" >/dev/null && "$candidate" -c "import pyatspi" 2>/dev/null &&
      { command -v "$candidate"; return 0; }
  done
  return 1
}

a11y_bus_start() {  # false, with the reason on standard output, when it cannot
  local dir launcher address
  command -v dbus-daemon >/dev/null || { echo "dbus-daemon is missing (scripts/setup installs it)"; return 1; }
  launcher=$(a11y_bus_launcher) || { echo "at-spi-bus-launcher is missing (scripts/setup installs at-spi2-core)"; return 1; }
  A11Y_PYTHON=$(a11y_bus_python) || { echo "no python3 with pyatspi (scripts/setup installs python3-pyatspi)"; return 1; }
  export A11Y_PYTHON
  # Under /tmp, wherever the build is: the buses' sockets there must fit a Unix socket's path.
  dir=$(mktemp -d /tmp/a11y-bus.XXXXXX) || { echo "no directory for the bus"; return 1; }
  a11y_bus_dir=$dir
  mkdir -p "$dir/services" "$dir/runtime"
  chmod 700 "$dir/runtime"
  # Only the launcher can be started on this bus: no other service of the machine's is reached.
  printf '[D-BUS Service]\nName=org.a11y.Bus\nExec=%s\n' "$launcher" >"$dir/services/org.a11y.Bus.service"
  cat >"$dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  # The launcher puts the accessibility bus's socket in the runtime directory: this one, not the person's.
  # Where the bus is comes only from this session bus, no address or settings of the person's (GSettings
  # kept in memory), and the toolkit's accessibility is on; the buses and what they start inherit it.
  export XDG_RUNTIME_DIR=$dir/runtime GSETTINGS_BACKEND=memory
  unset AT_SPI_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS GTK_A11Y NO_AT_BRIDGE
  # setsid: a process group of its own, which everything the bus starts joins; its leader ends the
  # group when the test that started it is gone, even a test killed before its clean-up could run.
  exec 4<> <(:)
  setsid bash -c 'dbus-daemon --config-file="$1" --nofork --print-address=4 &
    while kill -0 "$2" 2>/dev/null; do sleep 1; done
    rm -rf "$3"
    kill -TERM 0' a11y-bus "$dir/session.conf" "$$" "$dir" >"$dir/bus.log" 2>&1 &
  a11y_bus_pid=$!
  address=""
  read -r -t 10 address <&4
  exec 4<&-
  [[ -n "$address" ]] || { echo "the private session bus did not start: $(tail -n 3 "$dir/bus.log" | tr '\n' ' ')"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=$address
  # The launcher now, and with it the accessibility bus: what fails to start is told here, not as a
  # window missing from the tree later.
  dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >"$dir/address.txt" 2>&1 ||
    { echo "the accessibility bus did not start: $(tr '\n' ' ' <"$dir/address.txt")"; return 1; }
  return 0
}

a11y_bus_stop() {
  local _
  if [[ -n "$a11y_bus_pid" ]]; then
    kill -TERM -- "-$a11y_bus_pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 -- "-$a11y_bus_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$a11y_bus_pid" 2>/dev/null
    wait "$a11y_bus_pid" 2>/dev/null
    a11y_bus_pid=""
  fi
  [[ -n "$a11y_bus_dir" ]] && rm -rf "$a11y_bus_dir"
  a11y_bus_dir=""
}
