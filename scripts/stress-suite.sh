#!/bin/sh
# Runs the whole suite again and again on a machine kept as busy as it gets: a busy loop on
# every processor and, beside them, the page cache dropped every 0.2 s. A test that counts
# threads, reads, cached pages or time must hold here as on a quiet machine. Prints each
# run's failures and ends non-zero if any run failed. Not part of CI: a run of the suite
# under this load takes several times as long.
#
#     scripts/stress-suite.sh [RUNS [BUILD_FOLDER]]
#
# RUNS defaults to 10, BUILD_FOLDER to build/test (as scripts/test.sh builds it). Dropping
# the cache needs root; without it only the processors are kept busy.
set -eu
cd "$(dirname "$0")/.."
runs=${1:-10}
build=${2:-build/test}
processors=$(nproc)
log_folder=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-stress.XXXXXX")

helpers=""
stop_helpers() {
  # The helpers are process groups of their own: a busy loop's shell and its children.
  for pid in $helpers; do kill -- "-$pid" 2>/dev/null || true; done
}
trap stop_helpers EXIT INT TERM

start_helper() {
  setsid sh -c "$1" </dev/null >/dev/null 2>&1 &
  helpers="$helpers $!"
}

for _ in $(seq "$processors"); do
  start_helper 'while :; do :; done'
done
if [ -w /proc/sys/vm/drop_caches ]; then
  start_helper 'while :; do echo 3 >/proc/sys/vm/drop_caches; sleep 0.2; done'
else
  echo "stress-suite: not root, the page cache is not dropped" >&2
fi

failed_runs=0
for run in $(seq "$runs"); do
  log="$log_folder/run-$run.log"
  start=$(date +%s)
  if ctest --test-dir "$build" --output-on-failure -j "$processors" >"$log" 2>&1; then
    verdict="passed"
  else
    verdict="FAILED"
    failed_runs=$((failed_runs + 1))
  fi
  echo "run $run of $runs: $verdict in $(($(date +%s) - start)) s"
  # ctest's own list of what failed, one line a test.
  sed -n '/tests failed out of/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
done
echo "$failed_runs of $runs runs failed; logs in $log_folder"
[ "$failed_runs" -eq 0 ]
