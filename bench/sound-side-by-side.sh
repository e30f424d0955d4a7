#!/usr/bin/env bash
# Sound from a live source on a busy machine, measured from outside: `vantelor-sync-probe tone`
# writes a 440 Hz tone in real time into a PulseAudio pipe source, handing over every sample (late
# when LATE says so, as a busy machine holds sound up), and every 1.5 s flashes the display white
# while the tone carries a loud 100 ms beep. vantelor-capture-bench (RecordAndMerge as the record
# screen drives it) and `ffmpeg -f x11grab -f pulse` record the display and that source at the same
# time, beside LOAD busy `yes` processes. Then, for each file: ffmpeg's silencedetect lists the
# holes (5 ms or more) in the tone, the probe gives each beep's onset minus its flash's (ideal -1
# frame ... 0), and the capture's merge line gives the card's rate as the capture measured it (the
# source runs on the system clock: 1).
#   bench/sound-side-by-side.sh [SECONDS=30] [LOAD=8] [PRESET=0] [LATE]
# LATE: "AT:BY:CATCHUP[,...]" (seconds after the probe's start; the recorders start 0.5 s after
# it), or "random:SEED" (late by 40 to 450 ms every 3 to 5 s, caught up at 1.5 to 3 times real time).
# Environment: BUILD_DIR (default build), VANTELOR_BENCH_SIZE (default 750x1334), VANTELOR_BENCH_LEAD
# (seconds the probe writes before the recorders start, default 0.5; nobody reads the source
# meanwhile, so the probe waits with what the pipe cannot hold and floods the recorders with it when
# they start: 10 gives a flood of 10 s of old sound, 8.5 s of it after the start).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
load="${2:-8}"
preset="${3:-0}"
late="${4:-}"
lead="${VANTELOR_BENCH_LEAD:-0.5}"
size="${VANTELOR_BENCH_SIZE:-750x1334}"
build="${BUILD_DIR:-build}"
probe="$build/bench/vantelor-sync-probe"

source scripts/test-services.sh
source bench/side-by-side-recording.sh
require_bench_tools "$build/bench/vantelor-capture-bench" "$probe"
PROBE_PID=""
cleanup() {
  stop_load
  [ -n "$PROBE_PID" ] && kill "$PROBE_PID" 2>/dev/null && wait "$PROBE_PID" 2>/dev/null || true
  stop_test_services
}
trap cleanup EXIT
start_bench_services "$size" tone_microphone

recording_settings "$preset" "$size"
echo "display $VANTELOR_TEST_DISPLAY ${size}, ${seconds} s, preset $preset: ${width}x${height} @ ${fps} fps, load $load, lead $lead s" >&2
start_load "$load"
"$probe" tone "$VANTELOR_TEST_DISPLAY" "$fifo" "$(awk -v s="$seconds" -v l="$lead" 'BEGIN { print s + l + 4 }')" $late &
PROBE_PID=$!
sleep "$lead"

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
# Markers: each beep's onset minus its flash's, in ms.
markers() {
  "$probe" measure --loud 0.7 "$1" | sed 's/"file":"[^"]*",//' | sed "s/^/$2 markers /"
}
holes "$ours_out" vantelor
holes "$ffmpeg_out" ffmpeg
markers "$ours_out" vantelor
markers "$ffmpeg_out" ffmpeg
grep -h "Merging" "$TEST_RUNTIME_DIR/ours.log" | sed 's/^/vantelor /' || true
