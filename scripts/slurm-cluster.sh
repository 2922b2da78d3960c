#!/usr/bin/env bash
# A one-node Slurm cluster with accounting on this machine, to try the
# flood-maps workflow's Slurm profile before a site's cluster. As root:
#
#   scripts/slurm-cluster.sh start [DIR]   installs what is missing, starts the
#                                          cluster, prints how to use it
#   scripts/slurm-cluster.sh stop [DIR]    cancels its jobs, ends its daemons
#   scripts/slurm-cluster.sh env [DIR]     prints the line that points Slurm's
#                                          commands at it (export SLURM_CONF=...)
#
# DIR (default: build/slurm-cluster in the repository) holds everything the
# cluster has: its slurm.conf, slurmdbd.conf and cgroup.conf (etc/), a munge key
# of its own, a MariaDB data folder of its own (mariadb/), the daemons' state,
# spool, sockets, PID files (run/) and logs (log/). Nothing under /etc, /run or
# /var is used or changed, so a Slurm, munge or MariaDB installed on the machine
# (running or stopped) is left alone. Slurm's three ports are free ones picked
# on each start, on the address the machine's name resolves to only (127.0.x.x
# on most machines), and every message between its programs is signed with the
# cluster's own munge key; MariaDB has no port at all (its socket only), and
# slurmdbd logs in as MariaDB's root through that socket (unix-socket
# authentication), so there is no database password anywhere.
#
# The cluster: one node (this machine: its CPUs and memory), partition
# "main", cluster "trial", account "floodmaps" for root (and for the user
# who ran sudo). Jobs run as the user who submits them, without cgroups
# (proctrack/linuxproc, task/none): fit for a trial, not for sharing a machine.
# The daemons are started directly (no systemd needed) and ended by the PIDs in
# their PID files.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

readonly CLUSTER=trial PARTITION=main ACCOUNT=floodmaps
readonly DAEMONS=(slurmd slurmctld slurmdbd mariadb munged)  # in the order they stop

die() {
  echo "slurm-cluster: $*" >&2
  exit 1
}

usage() {  # the comment above, as help
  sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0"
}

command=${1:-}
case $command in
  start | stop | env) ;;
  -h | --help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
(($# <= 2)) || { usage >&2; exit 2; }
dir=${2:-$repo/build/slurm-cluster}
if [ "$command" = start ]; then
  mkdir -p "$dir"
elif [ ! -d "$dir" ]; then
  echo "slurm-cluster: $dir holds no cluster"
  exit 0
fi
dir=$(cd "$dir" && pwd)
readonly MARKER=$dir/.slurm-cluster

export SLURM_CONF=$dir/etc/slurm.conf

# Whether process $1 runs: a zombie has ended (a machine's first process may
# never reap the daemons it inherits).
alive() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

pid_of() {  # the PID of daemon $1 when it is running, else nothing
  local file=$dir/run/$1.pid pid program
  [ -s "$file" ] || return 0
  pid=$(tr -dc 0-9 <"$file")
  [ -n "$pid" ] && alive "$pid" || return 0
  # A PID file can outlive its daemon and the number be reused: the process
  # must be the program the file is named after.
  program=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n 1)
  [ "${program##*/}" != "$(daemon_program "$1")" ] || echo "$pid"
}

daemon_program() {
  case $1 in mariadb) echo mariadbd ;; *) echo "$1" ;; esac
}

log_tail() {
  echo "--- last lines of $1:" >&2
  tail -n 20 "$1" >&2 2>/dev/null || echo "(no log)" >&2
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1 start=$SECONDS
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS - start < seconds)) || return 1
    sleep 0.2
  done
}

stop_cluster() {
  [ -f "$MARKER" ] || { echo "slurm-cluster: $dir holds no cluster"; return 0; }
  local name pid start
  # Jobs still running end with the cluster, not after it.
  if [ -n "$(pid_of slurmctld)" ]; then
    scancel --full --quiet --partition="$PARTITION" 2>/dev/null || true
    start=$SECONDS
    while [ -n "$(squeue -h -o %i 2>/dev/null)" ] && ((SECONDS - start < 30)); do
      sleep 0.5
    done
  fi
  for name in "${DAEMONS[@]}"; do
    pid=$(pid_of "$name")
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    start=$SECONDS
    while alive "$pid" && ((SECONDS - start < 30)); do sleep 0.2; done
    if alive "$pid"; then
      echo "slurm-cluster: $name ($pid) did not end within 30 s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/run/$name.pid"
  done
  echo "slurm-cluster: stopped the cluster in $dir"
}

# Three free TCP ports on address $1 (slurmctld, slurmd, slurmdbd).
free_ports() {
  python3 - "$1" <<'EOF'
import socket
import sys
sockets = [socket.socket() for _ in range(3)]
for s in sockets:
    s.bind((sys.argv[1], 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))
EOF
}

write_configs() {
  local host=$1 addr=$2 ctld_port=$3 slurmd_port=$4 dbd_port=$5 cpus=$6 memory=$7
  local bind=NoCtldInAddrAny,NoInAddrAny
  # Slurm binds to the address the machine's name resolves to (with the options
  # above), or to every address when the name does not resolve.
  [ "$addr" != any ] || { addr=127.0.0.1; bind=; }
  cat >"$dir/etc/slurm.conf" <<EOF
# A one-node trial cluster, written by scripts/slurm-cluster.sh.
ClusterName=$CLUSTER
SlurmctldHost=$host($addr)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
# Every daemon and srun listens on the address of this machine's name only.
CommunicationParameters=$bind
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/run/munge.socket
# With slurmdbd, munge's socket is given here.
AccountingStoragePass=$dir/run/munge.socket
StateSaveLocation=$dir/spool/slurmctld
SlurmdSpoolDir=$dir/spool/slurmd
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
# No cgroups: containers and machines without systemd often lack a usable
# hierarchy; processes are tracked through /proc.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/linux
MpiDefault=none
ReturnToService=2
# Cores and memory are what the jobs ask for (--cpus-per-task, --mem).
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=$host
AccountingStoragePort=$dbd_port
AccountingStorageEnforce=associations
JobCompType=jobcomp/none
KillWait=10
NodeName=$host NodeAddr=$addr CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=$PARTITION Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
  # slurmdbd reads it from slurm.conf's folder; it must be private to SlurmUser.
  install -m 600 /dev/null "$dir/etc/slurmdbd.conf"
  cat >"$dir/etc/slurmdbd.conf" <<EOF
# The trial cluster's accounting, written by scripts/slurm-cluster.sh.
AuthType=auth/munge
AuthInfo=socket=$dir/run/munge.socket
DbdHost=$host
DbdAddr=$addr
DbdPort=$dbd_port
CommunicationParameters=$bind
SlurmUser=root
PidFile=$dir/run/slurmdbd.pid
LogFile=$dir/log/slurmdbd.log
StorageType=accounting_storage/mysql
# localhost: MariaDB's socket (MYSQL_UNIX_PORT), as root, without a password.
StorageHost=localhost
StorageUser=root
StorageLoc=slurm_acct_db
EOF
  cat >"$dir/etc/cgroup.conf" <<EOF
# Read by slurmd; nothing is constrained (TaskPlugin=task/none), so no cgroup
# hierarchy is created or needed.
CgroupPlugin=autodetect
EOF
}

munge_works() {
  munge -n -S "$1" | unmunge -S "$1"
}

node_idle() {
  [ "$(sinfo -h -n "$1" -o %t)" = idle ]
}

start_munge() {
  mungekey --create --keyfile="$dir/munge/munge.key" --bits=1024 >/dev/null
  chmod 400 "$dir/munge/munge.key"
  # --force: a folder such as /tmp above DIR is writable by others, which
  # munged otherwise refuses for its key and socket.
  munged --force --socket="$dir/run/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/run/munged.pid" --seed-file="$dir/munge/munged.seed" \
    --log-file="$dir/log/munged.log" </dev/null >>"$dir/log/munged.log" 2>&1 ||
    { log_tail "$dir/log/munged.log"; return 1; }
  wait_for 30 munge_works "$dir/run/munge.socket" ||
    { log_tail "$dir/log/munged.log"; return 1; }
}

start_mariadb() {
  local socket=$dir/run/mariadb.socket
  mariadb-install-db --no-defaults --datadir="$dir/mariadb" --user=root \
    --auth-root-authentication-method=socket --skip-test-db \
    >"$dir/log/mariadb-install.log" 2>&1 || { log_tail "$dir/log/mariadb-install.log"; return 1; }
  # --no-defaults: none of the machine's my.cnf files (their socket, port and
  # data folder are the machine's own server's).
  setsid mariadbd --no-defaults --datadir="$dir/mariadb" --socket="$socket" \
    --pid-file="$dir/run/mariadb.pid" --skip-networking --user=root \
    --log-error="$dir/log/mariadb.log" --innodb-buffer-pool-size=64M \
    --innodb-lock-wait-timeout=900 \
    </dev/null >>"$dir/log/mariadb.log" 2>&1 &
  wait_for 60 mariadb-admin --no-defaults --socket="$socket" --user=root ping ||
    { log_tail "$dir/log/mariadb.log"; return 1; }
}

start_slurmdbd() {
  MYSQL_UNIX_PORT=$dir/run/mariadb.socket slurmdbd </dev/null >>"$dir/log/slurmdbd.log" 2>&1 ||
    { log_tail "$dir/log/slurmdbd.log"; return 1; }
  wait_for 60 sacctmgr -n list cluster || { log_tail "$dir/log/slurmdbd.log"; return 1; }
}

add_associations() {
  local user
  sacctmgr -i add cluster "$CLUSTER" >/dev/null
  sacctmgr -i add account "$ACCOUNT" Cluster="$CLUSTER" \
    Description="flood-maps trial" Organization=trial >/dev/null
  for user in root ${SUDO_USER:-}; do
    sacctmgr -i add user "$user" Account="$ACCOUNT" Cluster="$CLUSTER" >/dev/null
  done
}

start_slurm() {
  local host=$1
  slurmctld -c </dev/null >>"$dir/log/slurmctld.log" 2>&1 ||
    { log_tail "$dir/log/slurmctld.log"; return 1; }
  wait_for 60 scontrol ping || { log_tail "$dir/log/slurmctld.log"; return 1; }
  slurmd </dev/null >>"$dir/log/slurmd.log" 2>&1 || { log_tail "$dir/log/slurmd.log"; return 1; }
  wait_for 60 node_idle "$host" || {
    log_tail "$dir/log/slurmd.log"
    sinfo -N -l >&2 || true
    return 1
  }
}

start_failed() {
  local status=$?
  stop_cluster >/dev/null 2>&1 || true
  echo "slurm-cluster: the cluster did not start (its logs are in $dir/log)" >&2
  exit $((status ? status : 1))
}

start_cluster() {
  [ "$(id -u)" -eq 0 ] || die "start needs root (it starts munged, MariaDB and Slurm's daemons)"
  local name
  for name in "${DAEMONS[@]}"; do
    [ -z "$(pid_of "$name")" ] || die "a cluster is running in $dir ($name); stop it first"
  done
  if [ ! -f "$MARKER" ] && [ -n "$(ls -A "$dir")" ]; then
    die "$dir is neither empty nor a cluster's folder: name another"
  fi
  # slurm-client: sbatch, squeue, sacct, sacctmgr; the services the packages
  # bring are not started (this cluster starts its own daemons).
  "$repo/scripts/install-packages.sh" --no-start munge mariadb-server slurmctld slurmd \
    slurmdbd slurm-client

  rm -rf "${dir:?}"/{etc,run,log,spool,munge,mariadb}
  mkdir -p "$dir"/{etc,run,log,spool/slurmctld,spool/slurmd,munge}
  chmod 755 "$dir/run"
  chmod 700 "$dir/munge"
  touch "$MARKER"

  local host addr ports cpus memory
  host=$(hostname -s)
  # What Slurm binds to: the address of the name gethostname() gives.
  addr=$(getent ahostsv4 "$(hostname)" | awk 'NR == 1 { print $1 }')
  read -r -a ports < <(free_ports "${addr:-127.0.0.1}")
  cpus=$(nproc)
  memory=$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
  [ -n "$memory" ] || die "slurmd -C reports no RealMemory"
  write_configs "$host" "${addr:-any}" "${ports[@]}" "$cpus" "$memory"

  # Whatever fails on the way (set -e) or stops it, nothing that was started
  # is left running.
  trap start_failed EXIT
  trap 'exit 1' INT TERM HUP
  start_munge
  start_mariadb
  start_slurmdbd
  add_associations
  start_slurm "$host"
  trap - EXIT INT TERM HUP

  cat <<EOF
slurm-cluster: running in $dir: node $host ($cpus CPUs, $memory MB), partition
$PARTITION, account $ACCOUNT, accounting through slurmdbd; ports ${ports[*]} on ${addr:-every address}.
Point Slurm's commands at it, then try the profile (Snakemake needs USER set):
  export SLURM_CONF=$SLURM_CONF USER=\${USER:-\$(id -un)}
  snakemake --profile workflows/flood-maps/profiles/slurm \\
      --default-resources slurm_account=$ACCOUNT slurm_partition=$PARTITION \\
          runtime=60 mem_mb=2000 \\
      -s workflows/flood-maps/Snakefile --configfile CONFIG
EOF
  # The profile's merge asks for 8000 MB, its inundation for 4000 MB.
  ((memory >= 8000)) || cat <<EOF
This node has less memory than the profile gives the merge: also give
  --set-resources inundation:runtime=240 inundation:mem_mb=$((memory < 4000 ? memory : 4000)) \\
      merge:runtime=240 merge:mem_mb=$memory
EOF
  echo "Stop it with: scripts/slurm-cluster.sh stop $dir"
}

case $command in
  start) start_cluster ;;
  stop) stop_cluster ;;
  env)
    [ -f "$MARKER" ] || die "$dir holds no cluster"
    echo "export SLURM_CONF=$SLURM_CONF"
    ;;
esac
