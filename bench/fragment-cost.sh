#!/usr/bin/env bash
# What the raw files' fragment interval costs and what a kill -9 loses, for one or two builds of
# vantelor-capture-bench (for example this one and one built with another interval), in turns on
# the same moving display and microphone as side-by-side.sh:
#   - CPU: RUNS recordings of SECONDS at PRESET each, the bench's own cpu_seconds per recorded
#     second (recording start to saved video);
#   - a kill -9 KILL_AFTER seconds, plus run-1 RUNS-ths of a second, into a recording of a still
#     display (the moving content is
#     paused, so that the encoder puts key frames only where the interval asks; counted from the
#     creation of the raw picture file, when its first frame's clock starts): the pictures and the
#     sound the raw files keep, how far they fall short of the time recorded, and the raw picture
#     file's fragments and bytes.
#   bench/fragment-cost.sh [SECONDS=20] [PRESET=3] [RUNS=3] [KILL_AFTER=12] BENCH [BENCH...]
# BENCH is a path to a vantelor-capture-bench; vantelor-moving-content comes from BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"; preset="${2:-3}"; runs="${3:-3}"; kill_after="${4:-12}"
shift 4 || { echo "usage: $0 SECONDS PRESET RUNS KILL_AFTER BENCH [BENCH...]" >&2; exit 1; }
benches=("$@")
build="${BUILD_DIR:-build}"
size="${VANTELOR_BENCH_SIZE:-750x1334}"

source bench/moving-display.sh
start_moving_display "$size" "$build"

probe() { # duration of the first stream of a kind in a file, or 0
  ffprobe -v error -select_streams "$2:0" -show_entries stream=duration -of csv=p=0 "$1" 2>/dev/null | head -n 1 \
    | awk '{ print ($1 == "" || $1 == "N/A") ? 0 : $1 }'
}

for ((run = 1; run <= runs; run++)); do
  for bench in "${benches[@]}"; do
    out="$TEST_RUNTIME_DIR/cpu-$run"
    rm -rf "$out"
    json="$("$bench" --display "$VANTELOR_TEST_DISPLAY" --seconds "$seconds" --preset "$preset" --out "$out" 2>/dev/null | tail -n 1)"
    awk -v b="$bench" -v s="$seconds" -v j="$json" 'BEGIN {
      match(j, /"cpu_seconds":[0-9.]+/); cpu = substr(j, RSTART + 14, RLENGTH - 14)
      match(j, /"frames":[0-9]+/); frames = substr(j, RSTART + 9, RLENGTH - 9)
      printf "cpu  %-50s %.4f CPU-s per recorded s, %s frames\n", b, cpu / s, frames }'

    out="$TEST_RUNTIME_DIR/kill-$run"
    rm -rf "$out"
    kill -STOP "$PAINTER_PID"
    raw="$out/Documents/VideoTemp/video_0.mp4"
    "$bench" --display "$VANTELOR_TEST_DISPLAY" --seconds 600 --preset "$preset" --out "$out" >/dev/null 2>&1 &
    pid=$!
    while [ ! -e "$raw" ]; do sleep 0.005; done
    # Spread over a second, so that the kills fall at every point of a fragment.
    at="$(awk -v k="$kill_after" -v r="$run" -v n="$runs" 'BEGIN { printf "%.3f", k + (r - 1) / n }')"
    sleep "$at"
    kill -9 "$pid"; wait "$pid" 2>/dev/null || true
    kill -CONT "$PAINTER_PID"
    video="$(probe "$raw" v)"
    audio="$(probe "$out/Documents/VideoTemp/audio_0.m4a" a)"
    moofs="$(python3 -c 'import struct,sys
f=open(sys.argv[1],"rb"); n=0
while True:
    h=f.read(8)
    if len(h)<8: break
    size,kind=struct.unpack(">I4s",h)
    n+=kind==b"moof"
    if size<8: break
    f.seek(size-8,1)
print(n)' "$raw")"
    bytes="$(stat -c %s "$raw")"
    awk -v b="$bench" -v k="$at" -v v="$video" -v a="$audio" -v m="$moofs" -v by="$bytes" 'BEGIN {
      printf "kill %-50s pictures %.2f s (lost %.2f s), sound %.2f s (lost %.2f s), %d fragments, %d bytes\n",
        b, v, k - v, a, k - a, m, by }'
    # The saved work the next start makes of it, against the time from the raw file's appearance.
    if json="$("$bench" --out "$out" --recover 2>/dev/null | tail -n 1)"; then
      awk -v b="$bench" -v k="$at" -v j="$json" 'BEGIN {
        match(j, /"pictures_seconds":[0-9.]+/); v = substr(j, RSTART + 19, RLENGTH - 19)
        match(j, /"sound_seconds":[0-9.]+/); a = substr(j, RSTART + 16, RLENGTH - 16)
        printf "save %-50s pictures %.2f s (lost %.2f s), sound %.2f s (lost %.2f s)\n", b, v, k - v, a, k - a }'
    fi
  done
done
