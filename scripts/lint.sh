#!/usr/bin/env bash
# The tree's format and lint, as CI checks them:
#   bash scripts/lint.sh format         clang-format --dry-run -Werror over every C and C++ file
#   bash scripts/lint.sh tidy [build]   clang-tidy (.clang-tidy) over the program's folders, the
#                                       builder and the test kit, as the configured and built
#                                       build folder (default build/) compiles them
#   bash scripts/lint.sh [build]        both
# Fails on the first file that is not formatted, and on any finding of clang-tidy. To format a
# file: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

what=all
case "${1:-}" in
  format | tidy) what=$1; shift ;;
esac
build=${1:-build}

# The tree's own C and C++ files: git's list in a clone; in a tree that came without git (a
# tarball), every such file but those in what .gitignore leaves out (the build folders, dist/,
# .cache/).
source_files() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.c' '*.cpp' '*.h'
  else
    find . \( -path './build*' -o -path './dist' -o -path './.cache' -o -path './.git' \) -prune \
      -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

if [[ $what != tidy ]]; then
  source_files | xargs -0 clang-format --dry-run -Werror
  echo "lint.sh: every C and C++ file is formatted."
fi
if [[ $what != format ]]; then
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint.sh: no compile_commands.json in $build; configure and build it first." >&2
    exit 2
  fi
  # The files as their folders' libraries compile them (cmake/Layers.cmake): the tests, the
  # benchmarks, the fuzzers and the generated sources are left out.
  folders='platform|protect|archive|desktop|engine|pages|wizard|cli|setup|tools|kit'
  # Only the findings are shown, not each command and its count of suppressed warnings.
  run-clang-tidy-14 -p "$build" -j "$(nproc)" -quiet "$build/layers/($folders)/" 2>&1 |
    { grep -v -e '^clang-tidy-14 ' -e ' warnings\? generated\.$' -e '^Suppressed ' \
        -e '^Use -header-filter' || true; }
  echo "lint.sh: clang-tidy found nothing."
fi
