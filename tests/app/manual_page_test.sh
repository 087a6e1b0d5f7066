#!/usr/bin/env bash
# The manual page renders without a single warning of groff (which exits 0 with
# warnings, so its words are what count), and names the project's version.
#   tests/app/manual_page_test.sh PAGE VERSION
set -euo pipefail
page=$1
version=$2
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "FAIL: groff warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
head -n 1 "$page" | grep -q "\"Kanvo $version\"" || { echo "FAIL: $page does not name Kanvo $version in .TH" >&2; exit 1; }
echo "manual page: no warnings, version $version"
