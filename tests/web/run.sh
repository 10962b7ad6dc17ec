#!/usr/bin/env bash
# The page's tests: its pure logic under node, then the face in headless Chromium.
#   tests/web/run.sh [PAGE_FOLDER]
# PAGE_FOLDER is the Lite's built page (default build/web/lite, from the target kx_web_page_lite); `npm ci` must
# have been run at the repository's root. Screenshots go to $KX_SCREENSHOT_DIR (build/screenshots).
set -uo pipefail
cd "$(dirname "$0")/../.."

web=${1:-build/web/lite}
if [[ ! -f $web/index.html ]]; then
  echo "tests/web: no built page in $web (build the target kx_web_page)" >&2
  exit 1
fi
if [[ ! -d node_modules/playwright-core ]]; then
  echo "tests/web: node_modules is missing (run npm ci)" >&2
  exit 1
fi
export KX_WEB_DIR=$(realpath "$web")
export KX_SCREENSHOT_DIR=${KX_SCREENSHOT_DIR:-$PWD/build/screenshots}

status=0
node --test tests/web/*.test.js || status=1
node --test tests/web/browser/*.test.js || status=1
exit $status
