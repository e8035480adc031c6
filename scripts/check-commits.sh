#!/bin/sh
# Checks every commit's message since the commit-msg hook was kept to (the history before it
# stays as it is), each against its own commit's tree. CI runs it among the tests.
set -eu
cd "$(dirname "$0")/.."
# Every commit whose subject the hook would not take is in the history of this one.
start=8d9c6f0195644d3040b40bb6fa81e90e8b387aab
if git cat-file -e "$start^{commit}" 2>/dev/null; then
  range="$start..HEAD"
elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
  range=HEAD  # a shallow clone holds only commits after it
else
  echo "check-commits: the starting commit $start is not in this history" >&2
  exit 1
fi
message=$(mktemp)
trap 'rm -f "$message"' EXIT
failed=0
for commit in $(git rev-list --no-merges "$range"); do
  git log -1 --format=%B "$commit" >"$message"
  if ! errors=$(scripts/hooks/commit-msg "$message" "$commit" 2>&1); then
    echo "$(git log -1 --format='%h %s' "$commit"): $errors" >&2
    failed=1
  fi
done
exit "$failed"
