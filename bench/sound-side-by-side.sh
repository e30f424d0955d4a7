#!/usr/bin/env bash
# Sound from a live source on a busy machine, measured from outside: a 440 Hz tone is written in
# real time into a PulseAudio pipe source by an ordinary process that hands over every sample, late
# when the machine holds it up (vantelor-test-microphone --every-sample). vantelor-capture-bench
# (RecordAndMerge as the record screen drives it) and `ffmpeg -f x11grab -f pulse` record the
# display and that source at the same time, beside LOAD busy `yes` processes; then ffmpeg's
# silencedetect lists the holes (5 ms or more) in each file's tone, and the capture's merge line
# gives the card's rate as the capture measured it (the source runs on the system clock: 1).
#   bench/sound-side-by-side.sh [SECONDS=30] [LOAD=8] [PRESET=0]
# Environment: BUILD_DIR (default build), VANTELOR_BENCH_SIZE (default 750x1334), VANTELOR_BENCH_MICROPHONE
# (the tone program, default the one in BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
load="${2:-8}"
preset="${3:-0}"
size="${VANTELOR_BENCH_SIZE:-750x1334}"
build="${BUILD_DIR:-build}"
microphone="${VANTELOR_BENCH_MICROPHONE:-$build/tests/support/microphone/vantelor-test-microphone}"

source scripts/test-services.sh
source bench/side-by-side-recording.sh
require_bench_tools "$build/bench/vantelor-capture-bench" "$microphone"
TONE_PID=""
cleanup() {
  stop_load
  [ -n "$TONE_PID" ] && kill "$TONE_PID" 2>/dev/null && wait "$TONE_PID" 2>/dev/null || true
  stop_test_services
}
trap cleanup EXIT
start_bench_services "$size" tone_microphone
"$microphone" --every-sample >"$fifo" &
TONE_PID=$!

recording_settings "$preset" "$size"
echo "display $VANTELOR_TEST_DISPLAY ${size}, ${seconds} s, preset $preset: ${width}x${height} @ ${fps} fps, load $load" >&2
start_load "$load"
sleep 0.5

record_side_by_side "$seconds" "$preset" "$size" 1
stop_load

# Holes: runs of 5 ms or more below -40 dBFS inside the tone (half scale, -6 dBFS), not counting
# the file's first and last 50 ms.
holes() {
  local length
  length="$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$1")"
  ffmpeg -hide_banner -nostdin -i "$1" -map 0:a:0 -af silencedetect=noise=-40dB:duration=0.005 -f null - 2>&1 |
    awk -v name="$2" -v total_length="$length" '
      /silence_start/ { start = $NF }
      /silence_end/ { split($0, f, "silence_end: "); split(f[2], g, " "); end = g[1];
                      if (start > 0.05 && end < total_length - 0.05) {
                        n++; ms = (end - start) * 1000; total += ms; if (ms > worst) worst = ms;
                        list = list sprintf(" %.0f@%.2f", ms, start) } }
      END { printf "%-8s sound %.2f s, holes %d, %.0f ms in all, worst %.0f ms:%s\n", name, total_length, n, total, worst, list }'
}
holes "$ours_out" vantelor
holes "$ffmpeg_out" ffmpeg
grep -h "Merging" "$TEST_RUNTIME_DIR/ours.log" | sed 's/^/vantelor /' || true
