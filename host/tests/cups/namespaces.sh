# Sourced by the spooler tests of a print server "on another machine": two network namespaces the
# test makes, joined by a veth pair of their own (nothing else routed, the machine's own network never
# touched), and the user at the client: nobody, with a home of its own in $work/home (where libcups
# keeps the credentials it trusts) and an empty client configuration in $work/client, so that the
# machine's is not read. The caller has sourced spooler_test.sh and set $work.
#
#   namespaces_make SERVER_ADDRESS CLIENT_ADDRESS   sets $server_ns and $client_ns, skips (77) when
#                                                   they cannot be made here; namespaces_remove
#                                                   removes them (from the test's cleanup_test)
#   user_view PRINT_DIALOG LIBRARY_DIR EXAMPLES_DIR RESOURCES_DIR
#                                                   shows the user what print-dialog reads (below)
#   as_user [NAME=VALUE...] COMMAND...              runs COMMAND as that user in the client's
#                                                   namespace (on this machine's network when no
#                                                   $client_ns was made); with $user_hosts set, that
#                                                   file is the user's /etc/hosts; as_nobody names
#                                                   the user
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

as_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
user_hosts=

# What print-dialog reads, copied into $work/view, readable by all, and shown to the user at the paths
# the build gave it: the program, the libraries its RUNPATH names, the bundle beside it, the examples
# and the dialog's texts. The checkout may be anywhere, of any mode: in the user's own mount namespace
# a tmpfs covers each directory on the way that the user cannot enter, and each copy is bound over its
# path. Nothing outside that namespace changes.
user_view() {
  local print_dialog=$1 library_dir=$2 examples=$3 resources=$4 program_dir dir path part
  program_dir=$(dirname "$print_dialog")
  shown=("$program_dir" "$library_dir" "$(dirname "$program_dir")/Accounting.plugin" "$examples" "$resources")
  for dir in "${shown[@]}"; do mkdir -p "$work/view$dir"; done
  cp "$print_dialog" "$work/view$program_dir/"
  cp -P "$library_dir"/*.so* "$work/view$library_dir/"
  for dir in "${shown[@]:2}"; do cp -R "$dir/." "$work/view$dir/"; done
  chmod -R a+rX "$work/view"
  # covered: the first directory on each shown path that the user cannot enter.
  covered=()
  for dir in "${shown[@]}"; do
    path=""
    while IFS= read -r part; do
      path+=/$part
      "${as_nobody[@]}" test -x "$path" || { covered+=("$path"); break; }
    done < <(tr '/' '\n' <<<"${dir#/}")
  done
  mapfile -t covered < <(printf '%s\n' "${covered[@]}" | sort -u | sed '/^$/d')
  as_user test -x "$print_dialog" 2>"$work/view.err" || fail "the user is not shown the program: $(cat "$work/view.err")"
}

as_user() {
  ${client_ns:+ip netns exec "$client_ns"} unshare --mount --propagation private bash -c '
    set -e
    umask 022
    view=$1
    hosts=$2
    shift 2
    while [[ $1 != -- ]]; do mount -t tmpfs -o mode=0755 user-view "$1"; shift; done
    shift
    while [[ $1 != -- ]]; do mkdir -p "$1"; mount --bind "$view$1" "$1"; shift; done
    shift
    [[ -z $hosts ]] || mount --bind "$hosts" /etc/hosts
    exec "$@"' view "$work/view" "$user_hosts" "${covered[@]}" -- "${shown[@]}" -- \
    "${as_nobody[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" CUPS_SERVERROOT="$work/client" "$@"
}
