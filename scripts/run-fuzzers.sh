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

pids=()
names=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  if [ -d "$root/fuzz/corpus/$name" ]; then cp -r "$root/fuzz/corpus/$name/." "$work/$name/"; fi
  echo "fuzzing $name for ${seconds}s"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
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
