# An OpenSSH server on 127.0.0.1 for the SFTP benchmarks and screenshots, with keys and a
# configuration of its own, so nothing reads or writes ~/.ssh. Source it, then
# `start_sshd FOLDER [INTERNAL-SFTP OPTIONS...]`: it writes the keys, FOLDER/ssh_config (for
# `sftp`, `scp` and `ssh` with -F) and FOLDER/sftp (an `sftp` that uses that configuration, to
# run in place of /usr/bin/sftp), starts the server, sets `port` and `sshd_pid`, and returns once
# the server accepts connections. The caller stops it: kill "$sshd_pid".
start_sshd() {
    local dir=$1
    shift
    mkdir -p "$dir"
    ssh-keygen -q -t ed25519 -N "" -f "$dir/host_key"
    ssh-keygen -q -t ed25519 -N "" -f "$dir/client_key"
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    port=22022
    while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
    cat >"$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
Subsystem sftp internal-sftp $*
CONF
    cat >"$dir/ssh_config" <<CONF
Host *
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
  IdentityFile $dir/client_key
  IdentitiesOnly yes
  IdentityAgent none
  StrictHostKeyChecking accept-new
CONF
    printf '#!/bin/sh\nexec /usr/bin/sftp -F "%s" "$@"\n' "$dir/ssh_config" >"$dir/sftp"
    chmod +x "$dir/sftp"
    if [ "$(id -u)" = 0 ]; then mkdir -p /run/sshd; fi
    /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>"$dir/sshd.log" &
    sshd_pid=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "sshd did not start; see $dir/sshd.log" >&2
    return 1
}
