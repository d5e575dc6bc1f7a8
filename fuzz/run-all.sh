#!/usr/bin/env bash
# Runs every fuzz target at once, one core each, for the given minutes; a target that stops at
# a finding is started again on its grown corpus until its time is up, so one finding does not
# end its run. Corpora, findings and logs go below OUT, never into the checkout.
#   fuzz/run-all.sh BUILD OUT MINUTES [target...]
# e.g. fuzz/run-all.sh build/fuzz /tmp/stowbook-fuzz 20
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$2
minutes=$3
shift 3
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pictures jpeg_walker text_records zip_names restore_journal)

mkdir -p "$out/tmp/runtime"
chmod 700 "$out/tmp/runtime"
export TMPDIR=$out/tmp XDG_RUNTIME_DIR=$out/tmp/runtime QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

options() {
  case $1 in
    pictures | jpeg_walker) echo "-max_len=262144 -timeout=60 -dict=$here/pictures.dict" ;;
    text_records | zip_names) echo "-max_len=8192 -timeout=30" ;;
    restore_journal) echo "-max_len=4096 -timeout=30" ;;
  esac
}

run() {
  local t=$1 dir=$out/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  local end=$((SECONDS + minutes * 60)) round=0
  while [ $SECONDS -lt $end ]; do
    round=$((round + 1))
    local started=$SECONDS
    # shellcheck disable=SC2046
    (cd "$dir" && "$build/fuzz/fuzz_$t" $(options "$t") -rss_limit_mb=4096 -print_final_stats=1 \
      -max_total_time=$((end - SECONDS)) -artifact_prefix="$dir/findings/" \
      "$dir/corpus" "$here/corpus/$t") >"$dir/run-$round.log" 2>&1
    [ $((SECONDS - started)) -ge 5 ] || sleep 5  # a target failing at once does not spin
  done
}

for t in "${targets[@]}"; do run "$t" & done
wait

# One line a target: rounds, executions, the last coverage reached, and its findings.
for t in "${targets[@]}"; do
  dir=$out/$t
  runs=$(cat "$dir"/run-*.log | grep -a '^stat::number_of_executed_units' | awk '{s += $2} END {print s + 0}')
  last=$(cat "$dir"/run-*.log | grep -a -E '^#[0-9]+' | tail -1 | grep -o -E 'cov: [0-9]+ ft: [0-9]+')
  echo "$t: $(ls "$dir"/run-*.log | wc -l) round(s), $runs executions, $last, $(ls "$dir/findings" | wc -l) finding(s)"
  cat "$dir"/run-*.log | grep -a '==FINDING==' | cut -c1-200 | sort | uniq -c
done
