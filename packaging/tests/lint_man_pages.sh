#!/usr/bin/env bash
# The manual pages as built: mandoc -T lint and man's own warnings (groff,
# as lintian runs it) must print nothing. Exit 77 (skipped) without mandoc.
# Usage: lint_man_pages.sh PAGE...
set -uo pipefail
command -v mandoc >/dev/null || { echo "mandoc is not installed"; exit 77; }
status=0
for page in "$@"; do
    report=$(mandoc -T lint -W all "$page" 2>&1)
    if command -v man >/dev/null; then
        report+=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    fi
    if [ -n "$report" ]; then
        echo "$report"
        status=1
    fi
done
exit $status
