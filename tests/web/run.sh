#!/usr/bin/env bash
# The page's tests: its pure logic under node, then the faces in headless Chromium.
#   tests/web/run.sh [PAGE_FOLDER [FULL_PAGE_FOLDER]]
# PAGE_FOLDER is the Lite's built page (default build/web/lite, from the target kx_web_page_lite),
# FULL_PAGE_FOLDER the full edition's (default build/web/full, target kx_web_page_full); `npm ci` must
# have been run at the repository's root. Screenshots go to $KX_SCREENSHOT_DIR (build/screenshots).
set -uo pipefail
cd "$(dirname "$0")/../.."

web=${1:-build/web/lite}
full=${2:-build/web/full}
for page in "$web" "$full"; do
  if [[ ! -f $page/index.html ]]; then
    echo "tests/web: no built page in $page (build the targets kx_web_page_lite and kx_web_page_full)" >&2
    exit 1
  fi
done
if [[ ! -d node_modules/playwright-core ]]; then
  echo "tests/web: node_modules is missing (run npm ci)" >&2
  exit 1
fi
export KX_WEB_DIR=$(realpath "$web")
export KX_SCREENSHOT_DIR=${KX_SCREENSHOT_DIR:-$PWD/build/screenshots}

status=0
node --test tests/web/*.test.js || status=1
node --test tests/web/browser/*.test.js || status=1
KX_WEB_DIR=$(realpath "$full") node --test tests/web/browser/full/*.test.js || status=1
exit $status
