# Sourced by the spooler tests of a print server "on another machine": two network namespaces the
# test makes, joined by a veth pair of their own (nothing else routed, the machine's own network never
# touched), and the user at the client: nobody, with a home of its own in $work/home (where libcups
# keeps the credentials it trusts) and an empty client configuration in $work/client, so that the
# machine's is not read. The caller has sourced spooler_test.sh and set $work.
#
#   namespaces_make SERVER_ADDRESS CLIENT_ADDRESS   sets $server_ns and $client_ns, skips (77) when
#                                                   they cannot be made here; namespaces_remove
#                                                   removes them (from the test's cleanup_test)
#   as_user COMMAND...                              runs COMMAND as that user in the client's namespace
[[ $(id -u) -eq 0 ]] || skip "network namespaces of the test's own need root"
command -v ip >/dev/null || skip "ip is not installed (package iproute2; scripts/setup installs it)"
command -v setpriv >/dev/null || skip "setpriv is not installed (package util-linux)"
id nobody >/dev/null 2>&1 || skip "there is no unprivileged user nobody to print as"

namespaces_make() {
  local server_address=$1 client_address=$2 ns
  server_ns=printdialog-$$-server
  client_ns=printdialog-$$-client
  ip netns add "$server_ns" 2>"$work/netns.err" || skip "network namespaces cannot be made here: $(cat "$work/netns.err")"
  ip netns add "$client_ns" || fail "the client's namespace cannot be made"
  # The pair is made inside the namespaces: the machine's own network is never touched.
  ip -n "$server_ns" link add server type veth peer name client netns "$client_ns" ||
    fail "the veth pair cannot be made"
  ip -n "$server_ns" addr add "$server_address/30" dev server
  ip -n "$client_ns" addr add "$client_address/30" dev client
  for ns in "$server_ns" "$client_ns"; do
    ip -n "$ns" link set lo up
  done
  ip -n "$server_ns" link set server up
  ip -n "$client_ns" link set client up
  mkdir -p "$work/home" "$work/client"
  chown nobody "$work/home"
}

namespaces_remove() {
  ip netns del "$server_ns" 2>/dev/null
  ip netns del "$client_ns" 2>/dev/null
}

as_user() {
  ip netns exec "$client_ns" setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$work/home" CUPS_SERVERROOT="$work/client" "$@"
}
