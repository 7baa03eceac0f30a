#!/usr/bin/env bash
# Brings up a one-node Slurm on localhost (munged, slurmctld and slurmd as this test's own
# processes, in a folder of its own, on ports of its own), submits scripts/slurm-render as a job
# array over a 12-frame sequence, and checks every frame byte for byte against one local run.
# Exits 77 (skipped) with the reason where Slurm cannot start here.
# usage: slurm_array_test.sh LUMBRA-RENDER BUNDLE SLURM-RENDER-SCRIPT
set -uo pipefail
tool=$1 bundle=$2 script=$3

skip() { echo "SKIPPED: $*" >&2; exit 77; }
fail() { echo "FAILED: $*" >&2; show_logs; exit 1; }

for command in munged mungekey slurmctld slurmd sbatch sinfo; do
  command -v "$command" >/dev/null || skip "$command is not installed (scripts/setup installs slurm-wlm and munge)"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/lumbra-slurm.XXXXXX")
pids=()
stop() {
  # Each daemon by its own process id, then reaped.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap stop EXIT
show_logs() {
  for log in "$dir"/log/*; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
}
# Waits up to $1 seconds for the command after it to succeed.
await() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

mkdir -p "$dir/state" "$dir/spool" "$dir/log" "$dir/work"
mungekey --create --keyfile="$dir/munge.key" >/dev/null 2>&1 || skip "mungekey cannot make a key"
chmod 600 "$dir/munge.key"
munged --foreground --force --socket="$dir/munge.sock" --key-file="$dir/munge.key" \
  --log-file="$dir/log/munged.log" --pid-file="$dir/munged.pid" --seed-file="$dir/munged.seed" \
  >"$dir/log/munged.out" 2>&1 &
pids+=($!)
await 10 test -S "$dir/munge.sock" || { show_logs; skip "munged does not start here"; }

# Ports of this run's own: two neighbours in the dynamic range, from the process id.
port=$(( 20000 + ($$ * 7 + RANDOM) % 30000 ))
host=$(hostname -s)
user=$(id -un)
cat >"$dir/slurm.conf" <<CONF
ClusterName=lumbratest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$dir/munge.sock
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
SlurmdParameters=config_overrides
NodeName=lumbranode NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=lumbra Nodes=lumbranode Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$dir/slurm.conf
slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N lumbranode -f "$SLURM_CONF" >"$dir/log/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { [ "$(sinfo -h -n lumbranode -o %T 2>/dev/null)" = idle ]; }
await 30 node_idle || { show_logs; skip "slurmctld and slurmd do not bring the node up here"; }

cd "$dir/work" || fail "no work folder"
# A 12-frame plate, and the look rendered locally in one run: preset 1 animates its grain, so
# every frame differs.
"$tool" --bundle "$bundle" -q --chart --size 160x90 --set bypass=on --frames 1-12 plate.%04d.exr ||
  fail "the plate could not be made"
"$tool" --bundle "$bundle" -q --preset 1 --frames 1-12 plate.%04d.exr local.%04d.exr || fail "the local run failed"

array=$("$script" --first 1 --last 12 --chunk 4 --print-array) || fail "slurm-render --print-array failed"
[ "$array" = 0-2 ] || fail "12 frames in chunks of 4 make an array of 0-2, not $array"
LUMBRA_RENDER=$tool timeout 300 sbatch --wait --quiet --chdir="$dir/work" --array="$array" --cpus-per-task=2 \
  --output="$dir/log/task-%a.log" "$script" --first 1 --last 12 --chunk 4 -- \
  --bundle "$bundle" --preset 1 plate.%04d.exr farm.%04d.exr ||
  fail "the job array did not finish well"

for task in 0 1 2; do
  grep -q "on 2 CPUs" "$dir/log/task-$task.log" || fail "task $task did not take its --cpus-per-task as --threads"
done
for f in $(seq -f %04g 1 12); do
  [ -f "farm.$f.exr" ] || fail "frame $f was not rendered on the farm"
  cmp -s "local.$f.exr" "farm.$f.exr" || fail "frame $f differs between the farm and the local run"
done
cmp -s local.0001.exr local.0002.exr && fail "the frames do not differ: the test would not notice a frame mix-up"
echo "12 frames rendered by a 3-task job array are byte-identical to the local run"
