#!/usr/bin/env bash
# Runs every fuzz target in BUILD_DIR/fuzz for SECONDS each, all at once, from a copy of its seed
# corpus under fuzz/corpus/<target>. Fails when any target reports a crash, leak or sanitizer
# error; the reproducing input is kept under fuzz/artifacts/.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/fuzz/artifacts"
# The readers' memory limit inside the targets (fuzz/fuzz_limits.h). A file the readers accept
# decodes to at most this much; the round trip's encoder holds at most twice that in one buffer
# (and as much again beside it), so a larger single allocation or a larger resident set than
# below means a reader let through what its limit should have refused. The RSS limit adds
# AddressSanitizer's own memory (shadow, quarantine).
memory_mb=${TESSEL_FUZZ_MEMORY_LIMIT_MB:-64}
export TESSEL_FUZZ_MEMORY_LIMIT_MB=$memory_mb
malloc_limit_mb=$((2 * memory_mb + 16))
rss_limit_mb=$((4 * memory_mb + 1024))

pids=()
names=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/$name/"; fi
  echo "fuzzing $name for ${seconds}s"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$target" -max_total_time="$seconds" -malloc_limit_mb="$malloc_limit_mb" \
    -rss_limit_mb="$rss_limit_mb" -timeout=10 \
    -artifact_prefix="$root/fuzz/artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done

if [ ${#pids[@]} -eq 0 ]; then
  echo "no fuzz targets found in $build/fuzz" >&2
  exit 1
fi

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: $(grep -E '^(Done|#[0-9]+ *DONE)' "$work/${names[$i]}.log" | tail -n 1)"
  else
    echo "${names[$i]}: FAILED" >&2
    tail -n 60 "$work/${names[$i]}.log" >&2
    status=1
  fi
done
exit $status
