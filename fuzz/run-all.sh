#!/usr/bin/env bash
# Runs every fuzz target at once, one core each, for the given minutes; a target that stops at
# a finding is started again on its grown corpus until its time is up, so one finding does not
# end its run. Corpora, findings and logs go below OUT, never into the checkout; every round of
# a target runs with a home, XDG folders and a temporary folder of its own, made afresh.
#   fuzz/run-all.sh BUILD OUT MINUTES [target...]
# e.g. fuzz/run-all.sh build/fuzz /tmp/stowbook-fuzz 20
# Exits 0 when no target found anything in this run, 1 when one did (a crash, timeout,
# out-of-memory or leak input in its findings; libFuzzer's slow-unit files are not findings),
# 2 when it cannot run.
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 BUILD OUT MINUTES [target...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd) || exit 2
mkdir -p "$2" || exit 2
out=$(cd "$2" && pwd)
minutes=$3
shift 3
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pictures jpeg_walker text_records zip_names restore_journal)
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$t" ]; then
    echo "$0: no target $build/fuzz/fuzz_$t (build it first, see docs/FUZZING.md)" >&2
    exit 2
  fi
done

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

options() {
  case $1 in
    pictures | jpeg_walker) echo "-max_len=262144 -timeout=60 -dict=$here/pictures.dict" ;;
    text_records | zip_names) echo "-max_len=8192 -timeout=30" ;;
    restore_journal) echo "-max_len=4096 -timeout=30 -dict=$here/restore_journal.dict" ;;
  esac
}

# A home, XDG folders and a temporary folder made afresh below dir/env, exported.
fresh_env() {
  local env=$1/env
  chmod -R u+w "$env" 2>/dev/null
  rm -rf "$env"
  mkdir -p "$env/home/.local/share" "$env/home/.config" "$env/home/.cache" "$env/home/.local/state" \
    "$env/tmp" "$env/runtime"
  chmod 700 "$env/runtime"
  export HOME=$env/home TMPDIR=$env/tmp XDG_RUNTIME_DIR=$env/runtime
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache \
    XDG_STATE_HOME=$HOME/.local/state
}

run() {
  local t=$1 dir=$out/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir"/run-*.log
  local end=$((SECONDS + minutes * 60)) round=0
  while [ $SECONDS -lt $end ]; do
    round=$((round + 1))
    local started=$SECONDS
    fresh_env "$dir"
    # shellcheck disable=SC2046
    (cd "$dir" && "$build/fuzz/fuzz_$t" $(options "$t") -rss_limit_mb=4096 -print_final_stats=1 \
      -max_total_time=$((end - SECONDS)) -artifact_prefix="$dir/findings/" \
      "$dir/corpus" "$here/corpus/$t") >"$dir/run-$round.log" 2>&1
    [ $((SECONDS - started)) -ge 5 ] || sleep 5  # a target failing at once does not spin
  done
}

# Findings of this run only: an OUT used before keeps the earlier ones (and the corpora).
stamp=$out/.run-started
touch "$stamp"
for t in "${targets[@]}"; do run "$t" & done
wait

# One line a target: rounds, executions, the last coverage reached, and its findings.
found=0
for t in "${targets[@]}"; do
  dir=$out/$t
  logs=("$dir"/run-*.log)
  runs=$(cat "${logs[@]}" | grep -a '^stat::number_of_executed_units' | awk '{s += $2} END {print s + 0}')
  last=$(cat "${logs[@]}" | grep -a -E '^#[0-9]+' | tail -1 | grep -o -E 'cov: [0-9]+ ft: [0-9]+' || true)
  findings=$(find "$dir/findings" -maxdepth 1 -type f -newer "$stamp" \
    \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  echo "$t: ${#logs[@]} round(s), $runs executions, ${last:-no coverage line}, $findings finding(s)"
  cat "${logs[@]}" | grep -a '==FINDING==' | cut -c1-200 | sort | uniq -c || true
  [ "$findings" -eq 0 ] || found=1
done
exit $found
