# tests/tool/distributed/hosts.sh: sourced by bash, not run.
#
# Two real hosts on this machine for batches spread by GNU parallel, and a client to
# spread them from. Each host is a network namespace of its own, joined to the
# client's namespace by a veth pair, running an sshd of its own (own configuration,
# host key, and the user key it accepts, all under the scratch folder; started with -D
# and ended by its process id) in a mount namespace of its own where the scratch
# folders HOST/home, HOST/bin, HOST/tmp and HOST/log stand in for /root,
# /usr/local/bin, /tmp and /var/log, and /run is a tmpfs of its own. The client runs in
# a mount namespace where /root is the scratch folder client/home, holding the ssh
# configuration that names the hosts alpha and beta, and /usr/local/bin is
# client/bin: what is written there is the test's own, so a recipe runs as a user
# types it. Namespace names carry the process id and a random number, and the
# addresses a random private /24, so runs side by side never meet. hosts_remove ends
# every process of the namespaces and removes them.
#
#   hosts_make SCRATCH     make the client and the hosts alpha and beta (first removing
#                          what runs that were killed left)
#   host_start HOST        start its sshd (and wait until it takes connections)
#   host_kill HOST         kill every process in its namespace, sshd first
#   host_link HOST up|down its network link up or down
#   host_processes HOST    the process ids in its namespace
#   on_client CMD...       run CMD in the client's namespaces (cwd kept)
#   hosts_remove           end everything; safe to call more than once

hosts_names=(alpha beta)
hosts_tag=mosaic-dist-$$-$RANDOM
hosts_scratch=""
hosts_made=()

# Namespaces of a run that was killed (SIGKILL, as a test's timeout ends it) outlive it
# with no process in them; the process id in their names tells that their run is gone.
hosts_remove_stale() {
  local - ns pid run
  set +e
  for ns in $(ip netns list | sed -n 's/^\(mosaic-dist-[0-9]*-[0-9]*-[a-z]*\).*/\1/p'); do
    run=${ns#mosaic-dist-}
    kill -0 "${run%%-*}" 2> /dev/null && continue
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -KILL "$pid" 2> /dev/null; done
    ip netns delete "$ns" 2> /dev/null
  done
}

hosts_make() {
  hosts_scratch=$1
  hosts_remove_stale
  local net="10.$((RANDOM % 200 + 20)).$((RANDOM % 250))"
  local client=$hosts_scratch/client
  mkdir -p "$client/home/.ssh" "$client/bin"
  chmod 700 "$client/home" "$client/home/.ssh"
  ssh-keygen -q -t ed25519 -N '' -C mosaic-test -f "$client/home/.ssh/id_ed25519"
  ip netns add "$hosts_tag-client"
  hosts_made+=("$hosts_tag-client")
  ip -n "$hosts_tag-client" link set lo up
  : > "$client/home/.ssh/known_hosts"
  : > "$client/home/.ssh/config"
  local i=0 host address
  for host in "${hosts_names[@]}"; do
    i=$((i + 1))
    address=$net.$((4 * i + 2))
    mkdir -p "$hosts_scratch/$host/home" "$hosts_scratch/$host/bin" "$hosts_scratch/$host/tmp" \
             "$hosts_scratch/$host/log"
    chmod 700 "$hosts_scratch/$host/home"
    chmod 1777 "$hosts_scratch/$host/tmp"
    ssh-keygen -q -t ed25519 -N '' -C "$host" -f "$hosts_scratch/$host/host_key"
    cp "$client/home/.ssh/id_ed25519.pub" "$hosts_scratch/$host/authorized_keys"
    cat > "$hosts_scratch/$host/sshd_config" <<EOF
ListenAddress $address
HostKey /run/host/host_key
PidFile none
AuthorizedKeysFile /run/host/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
UseDNS no
PrintMotd no
PrintLastLog no
# GNU parallel opens several connections for each of its jobs at once.
MaxStartups 200:30:400
MaxSessions 200
LogLevel ERROR
EOF
    ip netns add "$hosts_tag-$host"
    hosts_made+=("$hosts_tag-$host")
    ip -n "$hosts_tag-$host" link set lo up
    ip link add "c$i" netns "$hosts_tag-client" type veth peer name eth0 netns "$hosts_tag-$host"
    ip -n "$hosts_tag-client" addr add "$net.$((4 * i + 1))/30" dev "c$i"
    ip -n "$hosts_tag-client" link set "c$i" up
    ip -n "$hosts_tag-$host" addr add "$address/30" dev eth0
    ip -n "$hosts_tag-$host" link set eth0 up
    echo "$host,$address $(cut -d' ' -f1,2 "$hosts_scratch/$host/host_key.pub")" >> "$client/home/.ssh/known_hosts"
    cat >> "$client/home/.ssh/config" <<EOF
Host $host
  HostName $address
EOF
  done
  cat >> "$client/home/.ssh/config" <<EOF
Host *
  User root
  BatchMode yes
  ConnectTimeout 10
  StrictHostKeyChecking yes
  GlobalKnownHostsFile /dev/null
  ServerAliveInterval 5
  ServerAliveCountMax 2
EOF
}

host_start() {
  local host=$1 dir=$hosts_scratch/$1
  # unshare makes the mount namespace private, so nothing mounted here is seen outside;
  # the host's folder is reached through /run/host, since the scratch folder may lie in
  # the /tmp it hides. The shell then becomes sshd (exec), whose process id is recorded.
  ip netns exec "$hosts_tag-$host" unshare --mount --propagation private sh -c '
    mount -t tmpfs -o mode=755 mosaic-run /run && mkdir -m 755 /run/sshd /run/host &&
    mount --bind "$1" /run/host && cd /run/host &&
    mount --bind home /root && mount --bind bin /usr/local/bin && mount --bind log /var/log &&
    mount --bind tmp /tmp && exec /usr/sbin/sshd -D -e -f /run/host/sshd_config' sh "$dir" \
    2>> "$dir/sshd.log" &
  echo $! > "$dir/sshd.pid"
  # Out of the shell's jobs: its end by SIGKILL is the test's doing, not news to report.
  disown $!
  local tries=0
  until on_client ssh "$host" true 2> /dev/null; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ] || ! kill -0 "$(cat "$dir/sshd.pid")" 2> /dev/null; then
      echo "FAILED: the sshd of $host does not take connections:" >&2
      cat "$dir/sshd.log" >&2
      return 1
    fi
    sleep 0.1
  done
}

# A host that is off: its link down as well, so that connections find no host at all
# (no route, after the neighbour lookup gives up) rather than a refusal.
host_link() { # HOST up|down
  ip -n "$hosts_tag-$1" link set eth0 "$2"
}

host_processes() {
  ip netns pids "$hosts_tag-$1" 2> /dev/null
}

host_kill() {
  local host=$1 pid tries=0 sshd=""
  [ -f "$hosts_scratch/$host/sshd.pid" ] && sshd=$(cat "$hosts_scratch/$host/sshd.pid")
  [ -z "$sshd" ] || kill -KILL "$sshd" 2> /dev/null || true
  # What the sshd had started may still start others for a moment: kill until none is left.
  while [ -n "$(host_processes "$host")" ]; do
    for pid in $(host_processes "$host"); do kill -KILL "$pid" 2> /dev/null || true; done
    tries=$((tries + 1))
    [ $tries -lt 200 ] || { echo "FAILED: processes of $host outlive SIGKILL" >&2; return 1; }
    sleep 0.05
  done
  rm -f "$hosts_scratch/$host/sshd.pid"
}

on_client() {
  ip netns exec "$hosts_tag-client" unshare --mount --propagation private sh -c '
    mount -t tmpfs -o mode=755 mosaic-run /run && mkdir /run/client &&
    mount --bind "$1" /run/client && shift &&
    mount --bind /run/client/home /root && mount --bind /run/client/bin /usr/local/bin &&
    HOME=/root exec "$@"' sh "$hosts_scratch/client" "$@"
}

hosts_remove() {
  # Whatever fails here, the rest is still removed.
  local - ns host pid
  set +e
  for host in "${hosts_names[@]}"; do
    [ -n "$hosts_scratch" ] && host_kill "$host" 2> /dev/null
  done
  for ns in "${hosts_made[@]}"; do
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -KILL "$pid" 2> /dev/null || true; done
    ip netns delete "$ns" 2> /dev/null || true
  done
  hosts_made=()
}
