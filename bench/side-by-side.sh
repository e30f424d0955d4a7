#!/usr/bin/env bash
# Records the same moving display with vantelor-capture-bench and with ffmpeg's x11grab using the
# same encoder settings (libx264 veryfast tuned for zero latency, Main 3.2, the preset's bit rate,
# key frame every fps frames, no B-frames, same threads, AAC 64 kbit/s from the same microphone),
# both at the same time so that they share the machine's conditions, and prints both figures and
# the CPU ratio.
# Both are counted as whole processes (user + system time from start to exit, start-up and, for
# ours, the merge included); the capture bench's own "cpu_seconds" counts from the start of the
# recording to the saved video.
#   bench/side-by-side.sh [SECONDS=60] [PRESET=3]
# Environment: BUILD_DIR (default build), VANTELOR_BENCH_SIZE (default 750x1334),
# VANTELOR_BENCH_SWS_FLAGS (ffmpeg's scaler, default bicubic as ffmpeg picks it),
# VANTELOR_BENCH_THREADS (encoder threads of both, default 2 as the recorder).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
preset="${2:-3}"
size="${VANTELOR_BENCH_SIZE:-750x1334}"
build="${BUILD_DIR:-build}"
threads="${VANTELOR_BENCH_THREADS:-2}"
sws_flags="${VANTELOR_BENCH_SWS_FLAGS:-bicubic}"

for tool in "$build/bench/vantelor-capture-bench" "$build/bench/vantelor-moving-content"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (scripts/setup)" >&2; exit 1; }

source bench/moving-display.sh
start_moving_display "$size" "$build"

# The recorder's own output size, frame rate and bit rate for this display and preset.
read -r width height fps kbps < <("$build/bench/vantelor-capture-bench" --preset "$preset" --settings-for "$size")

echo "display $VANTELOR_TEST_DISPLAY ${size}, ${seconds} s, preset $preset: ${width}x${height} @ ${fps} fps, ${kbps} kbit/s" >&2

( TIMEFORMAT='%U %S'
  time "$build/bench/vantelor-capture-bench" --display "$VANTELOR_TEST_DISPLAY" --seconds "$seconds" \
    --preset "$preset" --threads "$threads" --out "$TEST_RUNTIME_DIR/ours" >"$TEST_RUNTIME_DIR/ours.json" \
    2>"$TEST_RUNTIME_DIR/ours.log" ) 2>"$TEST_RUNTIME_DIR/ours.time" &
ours_pid=$!

ffmpeg_out="$TEST_RUNTIME_DIR/ffmpeg.mp4"
TIMEFORMAT='%U %S %R'
ffmpeg_times="$( { time ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f x11grab -framerate "$fps" -video_size "$size" -draw_mouse 0 -i "$VANTELOR_TEST_DISPLAY" \
  -f pulse -i default -t "$seconds" \
  -vf "scale=${width}:${height}:flags=${sws_flags}" -pix_fmt yuv420p \
  -c:v libx264 -preset veryfast -tune zerolatency -profile:v main -level 3.2 -b:v "${kbps}k" -g "$fps" -bf 0 -threads "$threads" \
  -c:a aac -b:a 64k -ar 44100 -ac 2 -video_track_timescale "$fps" -movflags +faststart \
  "$ffmpeg_out" >/dev/null; } 2>&1 )"
read -r ffmpeg_user ffmpeg_sys ffmpeg_wall <<<"$ffmpeg_times"
wait "$ours_pid" || { echo "vantelor-capture-bench failed:" >&2; tail -n 20 "$TEST_RUNTIME_DIR/ours.log" >&2; exit 1; }
grep '^thread ' "$TEST_RUNTIME_DIR/ours.log" >&2 || true
ours_json="$(tail -n 1 "$TEST_RUNTIME_DIR/ours.json")"
ffmpeg_frames="$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$ffmpeg_out")"

echo "vantelor: $ours_json"
ffmpeg_cpu="$(awk -v u="$ffmpeg_user" -v s="$ffmpeg_sys" 'BEGIN { printf "%.3f", u + s }')"
echo "ffmpeg:   {\"frames\":$ffmpeg_frames,\"cpu_seconds\":$ffmpeg_cpu,\"wall_seconds\":$ffmpeg_wall,\"sws_flags\":\"$sws_flags\"}"
ours_cpu="$(awk '{ printf "%.3f", $1 + $2 }' "$TEST_RUNTIME_DIR/ours.time")"
echo "vantelor process: {\"cpu_seconds\":$ours_cpu}"
awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" -v s="$seconds" \
  'BEGIN { printf "CPU per recorded second: vantelor %.3f, ffmpeg %.3f; ratio vantelor/ffmpeg %.3f\n", a / s, b / s, a / b }'
