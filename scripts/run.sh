#!/usr/bin/env bash
# Installs what is missing, builds, and starts the viewer. Arguments go to
# the viewer (for example a file to open as a document).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
exec build/app/tessival "$@"
