#!/usr/bin/env bash
# Builds the protocol's libFuzzer targets with clang and runs each for a bounded time.
# Usage: protocol/fuzz/run.sh [seconds per target, default 60]
# Environment: FUZZ_BUILD_DIR (default build/fuzz under the repository).
set -euo pipefail

seconds="${1:-60}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$repo/build/fuzz}"
seeds="$repo/protocol/fuzz/corpus"

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDILO_FUZZ=ON -DCARDILO_TESTS=OFF \
  -DCARDILO_MODULES=protocol >/dev/null
cmake --build "$build" -j2 --target fuzz_frame_extraction fuzz_transfer_form

status=0
for target in fuzz_frame_extraction fuzz_transfer_form; do
  # New inputs go into a working corpus in the build tree; the committed seeds stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts/$target"
  echo "== $target for ${seconds}s"
  if ! "$build/protocol/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
        -artifact_prefix="$build/artifacts/$target/" -print_final_stats=1 \
        "$work" "$seeds/$target"; then
    echo "== $target FAILED; reproducer in $build/artifacts/$target/" >&2
    status=1
  fi
done
exit "$status"
