#!/usr/bin/env bash
# Builds the protocol's libFuzzer targets with clang and runs each for a bounded time; scripts/fuzz
# does the work (it runs every target of the system when given no names).
# Usage: protocol/fuzz/run.sh [seconds per target, default 60]
# Environment: FUZZ_BUILD_DIR (default build/fuzz under the repository).
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
FUZZ_BUILD_DIR="${FUZZ_BUILD_DIR:-$repo/build/fuzz}" exec "$repo/scripts/fuzz" "${1:-60}" \
  fuzz_frame_extraction fuzz_transfer_form
