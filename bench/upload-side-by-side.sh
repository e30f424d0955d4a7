#!/usr/bin/env bash
# Uploads the same file (1 GiB of zeros unless given in MiB) to one fake server on loopback, first
# through the upload engine, then with `curl -F`, and prints for each whole process its wall time,
# throughput, CPU time (user + system) per GiB and peak memory, then the engine-to-curl ratios.
# The file is read once beforehand, so both tools find it in the page cache, as a package that was
# just packed is; a fresh sparse file would charge each reader the kernel's zeroing of a gigabyte of
# new page-cache pages, whose cost swings widely from run to run on a busy machine.
# Usage: bench/upload-side-by-side.sh [build dir] [size MiB]
set -euo pipefail
build=${1:-build}
size=${2:-1024}
work=$(mktemp -d)
trap 'kill "$fake_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tests/support/webfake/vantelor-webfake" --port 0 >"$work/fake.log" &
fake_pid=$!
for _ in $(seq 50); do grep -q "^VANTELOR_WEB_API_URL=" "$work/fake.log" 2>/dev/null && break; sleep 0.1; done
base=$(sed -n 's/^VANTELOR_WEB_API_URL=//p' "$work/fake.log")
bytes=$((size * 1024 * 1024))

# Prints one JSON line for a whole process from its /usr/bin/time record ("%e %U %S %M").
whole_process() {
  local tool=$1 record=$2
  read -r seconds user system peak_kb <"$record"
  awk -v t="$tool" -v b="$bytes" -v s="$seconds" -v u="$user" -v y="$system" -v m="$peak_kb" 'BEGIN {
    printf "{\"tool\":\"%s\",\"bytes\":%d,\"seconds\":%.2f,\"MBps\":%.1f,\"cpu_seconds\":%.2f,\"cpu_s_per_GiB\":%.3f,\"peak_rss_kb\":%d}\n",
      t, b, s, b / 1e6 / s, u + y, (u + y) / (b / 1073741824), m }'
}
field() { sed -n "s/.*\"$2\":\([0-9.]*\).*/\1/p" <<<"$1"; }

truncate -s "${size}M" "$work/bench.JPG.zip"
cat "$work/bench.JPG.zip" >/dev/null

# The engine sends a hard link to the file (it deletes what it sent). The fake answers every POST
# to /upload/ with success.
engine_inside=$(/usr/bin/time -f "%e %U %S %M" -o "$work/engine.time" \
  "$build/bench/vantelor-upload-bench" "$base" "$size" "$work/bench.JPG.zip")
echo "$engine_inside"
engine=$(whole_process engine "$work/engine.time")
echo "$engine"

/usr/bin/time -f "%e %U %S %M" -o "$work/curl.time" \
  curl -s -o /dev/null -F "metadata={}" -F "file=@$work/bench.JPG.zip" "$base/upload/"
curl=$(whole_process curl "$work/curl.time")
echo "$curl"

awk -v em="$(field "$engine" MBps)" -v cm="$(field "$curl" MBps)" \
    -v ec="$(field "$engine" cpu_s_per_GiB)" -v cc="$(field "$curl" cpu_s_per_GiB)" \
    -v peak="$(field "$engine_inside" peak_rss_kb)" -v before="$(field "$engine_inside" rss_before_kb)" 'BEGIN {
  printf "{\"engine_to_curl_throughput\":%.2f,\"engine_to_curl_cpu_per_GiB\":%.2f,\"engine_memory_growth_MB\":%.1f}\n",
    em / cm, (cc > 0 ? ec / cc : 0), (peak - before) / 1024 }'
