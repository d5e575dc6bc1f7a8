#!/usr/bin/env bash
# The check that the tests leave the checkout as committed, run against a scratch repository
# with the project's own .gitignore: every leftover below must be seen, the build folders not.
#   tests/tools/check_clean_tree_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
check=$source_dir/tools/check-clean-tree.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-clean-tree-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# Nothing of the caller's repository or configuration may reach the scratch one.
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY GIT_CONFIG_GLOBAL GIT_CONFIG_SYSTEM
export GIT_CONFIG_NOSYSTEM=1 HOME=$scratch/home GIT_CEILING_DIRECTORIES=$scratch
git_() { git -C "$scratch/repo" -c user.name=test -c user.email=test@localhost "$@" >/dev/null 2>&1; }

mkdir -p "$scratch/home" "$scratch/repo/docs" "$scratch/repo/tests/reporting" "$scratch/repo/src"
cp "$source_dir/.gitignore" "$scratch/repo/"
echo "committed" >"$scratch/repo/README.md"
echo "committed" >"$scratch/repo/docs/TESTING.md"
echo "committed" >"$scratch/repo/tests/reporting/test_x.cpp"
git_ init -q && git_ add -A && git_ commit -q -m base || { echo "cannot make the scratch repository"; exit 1; }

failures=0
# expect SEEN|CLEAN DESCRIPTION MAKE...: after MAKE the check must fail naming what was left
# (SEEN) or pass (CLEAN); the scratch checkout is then put back as committed.
expect() {
  local want=$1 what=$2
  shift 2
  (cd "$scratch/repo" && eval "$*")
  local output status
  output=$("$check" "$scratch/repo" 2>&1)
  status=$?
  if [ "$want" = SEEN ] && { [ $status -eq 0 ] || ! grep -q -F -- "$what" <<<"$output"; }; then
    echo "FAIL: a leftover not seen: $what (exit $status)"
    echo "$output"
    failures=$((failures + 1))
  elif [ "$want" = CLEAN ] && [ $status -ne 0 ]; then
    echo "FAIL: a build folder counted as a leftover: $what"
    echo "$output"
    failures=$((failures + 1))
  fi
  git_ reset -q --hard && git_ clean -q -d -f -x
}

# What the program or a test writes, ignored or not, at the root or below.
expect SEEN stowbook.pref 'echo x >stowbook.pref'
expect SEEN backup.log 'echo x >backup.log'
expect SEEN customization.pref 'echo x >customization.pref'
expect SEEN stowbook.sqlite-journal 'echo x >stowbook.sqlite-journal'
expect SEEN photos/1-1.jpg 'mkdir photos && echo x >photos/1-1.jpg'
expect SEEN docs/7/x 'mkdir -p docs/7 && echo x >docs/7/x'
expect SEEN reports/asset.html 'mkdir reports && echo x >reports/asset.html'
expect SEEN tests/build/x 'mkdir -p tests/build && echo x >tests/build/x'
expect SEEN src/build-asan/x 'mkdir -p src/build-asan && echo x >src/build-asan/x'
expect SEEN builder/x 'mkdir builder && echo x >builder/x'
expect SEEN buildx 'echo x >buildx'
expect SEEN stray.tmp 'echo x >stray.tmp'
expect SEEN README.md 'echo changed >>README.md'
expect SEEN docs/TESTING.md 'rm docs/TESTING.md'
# The build folders at the root are the only ones left out.
expect CLEAN build/ 'mkdir -p build/test/tests && echo x >build/test/tests/leftover && echo x >build/CMakeCache.txt'
expect CLEAN build-asan/ 'mkdir -p build-asan/x && echo x >build-asan/x/y'
expect CLEAN 'the commit itself' 'true'

# Outside a repository the check fails rather than report a clean tree.
mkdir -p "$scratch/none"
if "$check" "$scratch/none" >/dev/null 2>&1; then
  echo "FAIL: a folder without a repository passed as clean"
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "every leftover seen, the build folders left out"
exit $((failures > 0))
