#!/usr/bin/env bash
# Fails when the checkout at the given folder (by default the one holding this script) differs
# from its commit, ignored files included: .gitignore ignores exactly what the program writes
# (stowbook.pref, photos/, backup.log, ...), so a test that leaves one at the root would
# otherwise pass. Only the build folders at the root, build/ and build-*/, are left out.
#   tools/check-clean-tree.sh [checkout]
set -euo pipefail
tree=${1:-$(dirname "$0")/..}
cd "$tree"
changed=$(git status --porcelain --ignored --untracked-files=all -- . \
  ':(exclude,top)build/**' ':(exclude,glob,top)build-*/**')
if [ -n "$changed" ]; then
  echo "the checkout differs from the commit:" >&2
  echo "$changed" >&2
  exit 1
fi
