#!/usr/bin/env bash
# Uploads the same sparse file (1 GiB unless given in MiB) to one fake server on loopback, first
# through the upload engine, then with `curl -F`, and prints throughput and peak memory of each.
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
# The fake answers every POST to /upload/ with success.
engine=$("$build/bench/vantelor-upload-bench" "$base" "$size")
echo "$engine"

truncate -s "${size}M" "$work/bench.JPG.zip"
/usr/bin/time -f "%e %M" -o "$work/curl.time" \
  curl -s -o /dev/null -F "metadata={}" -F "file=@$work/bench.JPG.zip" "$base/upload/"
read -r curl_seconds curl_kb <"$work/curl.time"
bytes=$((size * 1024 * 1024))
curl_mbps=$(awk -v b="$bytes" -v s="$curl_seconds" 'BEGIN { printf "%.1f", b / 1e6 / s }')
echo "{\"tool\":\"curl\",\"bytes\":$bytes,\"seconds\":$curl_seconds,\"MBps\":$curl_mbps,\"peak_rss_kb\":$curl_kb}"
engine_mbps=$(echo "$engine" | sed -n 's/.*"MBps":\([0-9.]*\).*/\1/p')
awk -v e="$engine_mbps" -v c="$curl_mbps" 'BEGIN { printf "{\"engine_to_curl_throughput\":%.2f}\n", e / c }'
