#!/bin/sh
# The whole-corpus SPR -> BMP batch on a disk and in memory, at several job counts, beside a
# copy of its outputs plus sync on the same disk: prints the times and the ratios to read
# against the goals (disk within 2x of memory at the same -j and within 1.5x of the copy; in
# memory -j8 at least 4x -j1, more jobs never slower).
#
#   bench/batch_disks.sh [BUILD]     BUILD defaults to ./build (needs -DTESSEL_BUILD_BENCH=ON)
#
#   SPRITES=10000   how many generated sprites (bench/make_corpus)
#   JOBS="1 4 8 15" the job counts
#   DISK=/tmp       a folder on the disk (ext4 here); MEMORY=/dev/shm one on tmpfs
#   ROUNDS=1        each time is the best of this many
#   CLI=...         another tessel-cli to measure (an older build) on the same corpus
set -eu
build=${1:-build}
cli=${CLI:-$build/cli/tessel-cli}
corpus_tool=$build/bench/make_corpus
sprites=${SPRITES:-10000}
jobs=${JOBS:-1 4 8 15}
disk=${DISK:-/tmp}
memory=${MEMORY:-/dev/shm}
rounds=${ROUNDS:-1}
for tool in "$cli" "$corpus_tool"; do
  [ -x "$tool" ] || { echo "missing $tool (build with -DTESSEL_BUILD_BENCH=ON)" >&2; exit 2; }
done

work_disk=$(mktemp -d "$disk/tessel-batch-bench.XXXXXX")
work_memory=$(mktemp -d "$memory/tessel-batch-bench.XXXXXX")
trap 'rm -rf "$work_disk" "$work_memory"' EXIT INT TERM

now() { date +%s.%N; }
# The best of $rounds runs of "$@", outputs removed and the disk flushed before each.
best() {
  out=$1
  shift
  result=
  i=0
  while [ "$i" -lt "$rounds" ]; do
    rm -rf "$out"
    sync
    start=$(now)
    "$@"
    end=$(now)
    t=$(echo "$end - $start" | bc)
    if [ -z "$result" ] || [ "$(echo "$t < $result" | bc)" = 1 ]; then result=$t; fi
    i=$((i + 1))
  done
  echo "$result"
}

# The inputs are read from memory in both cases: what is measured is the writing.
"$corpus_tool" "$work_memory/src" "$sprites" >"$work_memory/corpus.txt"
echo "corpus: $(cat "$work_memory/corpus.txt")"
echo "disk: $disk ($(stat -f -c %T "$disk")), memory: $memory ($(stat -f -c %T "$memory"))"
echo

printf '%-6s %10s %10s %10s %10s\n' "-j" "disk s" "memory s" "disk/mem" "sprites/s"
for j in $jobs; do
  td=$(best "$work_disk/out" "$cli" convert -r "$work_memory/src" --to bmp --out "$work_disk/out" -j "$j" -q)
  tm=$(best "$work_memory/out" "$cli" convert -r "$work_memory/src" --to bmp --out "$work_memory/out" -j "$j" -q)
  eval "disk_$j=$td; memory_$j=$tm"
  printf '%-6s %10.2f %10.2f %10.2f %10.0f\n' "$j" "$td" "$tm" "$(echo "$td / $tm" | bc -l)" \
    "$(echo "$sprites / $td" | bc -l)"
done

# The outputs of the last disk run, copied and flushed on the same disk.
files=$(find "$work_disk/out" -type f | wc -l)
copy() { cp -r "$work_disk/out" "$work_disk/copy" && sync; }
tc=$(best "$work_disk/copy" copy)
echo
echo "cp -r of the $files outputs + sync: $tc s"
for j in $jobs; do
  eval "td=\$disk_$j"
  printf 'disk -j%-3s / (cp -r + sync): %.2f\n' "$j" "$(echo "$td / $tc" | bc -l)"
done
one=$(echo "$jobs" | awk '{print $1}')
eval "m1=\$memory_$one"
previous=
for j in $jobs; do
  eval "tm=\$memory_$j"
  note=
  if [ -n "$previous" ] && [ "$(echo "$tm > $previous" | bc)" = 1 ]; then note="  (slower than fewer jobs)"; fi
  printf 'memory -j%-3s speed-up over -j%s: %.2f%s\n' "$j" "$one" "$(echo "$m1 / $tm" | bc -l)" "$note"
  previous=$tm
done
