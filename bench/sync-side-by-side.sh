#!/usr/bin/env bash
# Sound-to-picture sync, measured from outside: vantelor-sync-probe flashes the display white
# and, at the same instant, puts a beep into the microphone (a PulseAudio pipe source fed in
# real time), every 1.5 s. The display and microphone are recorded at the same time by
# vantelor-capture-bench (RecordAndMerge as the record screen drives it) and by
# `ffmpeg -f x11grab -f pulse`; the probe then decodes both files and prints, per flash, the
# sound onset minus the picture onset in milliseconds. Ideal: -1 frame .. 0 (the flash is grabbed
# at the next frame slot, the sound at once).
#   bench/sync-side-by-side.sh [SECONDS=12] [PRESET=3]
# Environment: BUILD_DIR (default build), VANTELOR_BENCH_SIZE (default 750x1334),
# VANTELOR_BENCH_LOAD (busy `yes` processes during the recordings, default 0),
# VANTELOR_BENCH_LOST ("AT FOR": the microphone loses the sound of that stretch, in seconds after
# the probe's start; the recorders start 0.5 s after it. "0.4 0.4" makes the sound begin 0.3 s
# late, "6 0.3" loses 0.3 s in the middle, "0 1.7" makes it begin 1.2 s after the recorders),
# VANTELOR_BENCH_CLOCK (the microphone card's clock against the system's, default 1; 0.997 is a
# card 0.3 % slow), VANTELOR_BENCH_FFMPEG (0: record with vantelor-capture-bench alone; ffmpeg's
# pulse input waits for ever for a microphone that stops delivering, "29.5 60").
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-12}"
preset="${2:-3}"
size="${VANTELOR_BENCH_SIZE:-750x1334}"
build="${BUILD_DIR:-build}"
load="${VANTELOR_BENCH_LOAD:-0}"
read -r lost_at lost_for <<<"${VANTELOR_BENCH_LOST:-0 0}"
clock="${VANTELOR_BENCH_CLOCK:-1}"
with_ffmpeg="${VANTELOR_BENCH_FFMPEG:-1}"

source scripts/test-services.sh
source bench/side-by-side-recording.sh
require_bench_tools "$build/bench/vantelor-capture-bench" "$build/bench/vantelor-sync-probe"
PROBE_PID=""
cleanup() {
  stop_load
  [ -n "$PROBE_PID" ] && kill "$PROBE_PID" 2>/dev/null && wait "$PROBE_PID" 2>/dev/null || true
  stop_test_services
}
trap cleanup EXIT
start_bench_services "$size" probe_microphone

recording_settings "$preset" "$size"
echo "display $VANTELOR_TEST_DISPLAY ${size}, ${seconds} s, preset $preset: ${width}x${height} @ ${fps} fps, load $load, sound lost at $lost_at s for $lost_for s, card clock $clock" >&2

start_load "$load"
"$build/bench/vantelor-sync-probe" flash "$VANTELOR_TEST_DISPLAY" "$fifo" "$((seconds + 4))" "$lost_at" "$lost_for" "$clock" &
PROBE_PID=$!
sleep 0.5

record_side_by_side "$seconds" "$preset" "$size" "$with_ffmpeg"
stop_load
grep -h "Merging" "$TEST_RUNTIME_DIR/ours.log" >&2 || true

echo -n "vantelor: "
"$build/bench/vantelor-sync-probe" measure "$ours_out" | sed 's/"file":"[^"]*",//'
files=("$ours_out")
if [ "$with_ffmpeg" != 0 ]; then
  echo -n "ffmpeg:   "
  "$build/bench/vantelor-sync-probe" measure "$ffmpeg_out" | sed 's/"file":"[^"]*",//'
  files+=("$ffmpeg_out")
fi
for file in "${files[@]}"; do
  # Lengths as a player shows them: each track's start (an empty edit before it counts) and length.
  ffprobe -v error -show_entries stream=codec_type,start_time,duration -of csv=p=0 "$file" \
    | awk -F, -v f="$([ "$file" = "$ffmpeg_out" ] && echo ffmpeg || echo vantelor)" \
      '{ printf "%s %s: from %.3f s for %.3f s\n", f, $1, $2, $3 }'
done
