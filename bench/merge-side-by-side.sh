#!/usr/bin/env bash
# Merges the same 10-minute recording (a 728x1280 15 fps H.264 video_0.mp4 and a 600 s AAC
# audio_0.m4a) with vantelor-merge-bench (MediaRemuxer, as a saved recording is merged) and with
# `ffmpeg -c copy` (both tracks copied, fast start), each as a whole process, ROUNDS times in
# turns, and prints the median wall and CPU time of each and the ratio vantelor/ffmpeg.
#   bench/merge-side-by-side.sh [ROUNDS=5]
# Environment: BUILD_DIR (default build). Both read their inputs from the page cache (the files are
# written first) and write beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds="${1:-5}"
build="${BUILD_DIR:-build}"
tool="$build/bench/vantelor-merge-bench"
[ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (scripts/setup)" >&2; exit 1; }

work="$(mktemp -d /tmp/vantelor-merge-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$tool" inputs "$work" >/dev/null 2>&1
video="$work/video_0.mp4"
audio="$work/audio_0.m4a"

# Prints "wall cpu" of one run of the command.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }; } 2>"$work/time"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/ours" && : >"$work/ffmpeg"
for _ in $(seq "$rounds"); do
  measure "$tool" merge "$video" "$audio" "$work/ours.mp4" >>"$work/ours"
  measure ffmpeg -hide_banner -loglevel error -nostdin -y -i "$video" -i "$audio" -map 0:v -map 1:a \
    -c copy -movflags +faststart "$work/ffmpeg.mp4" >>"$work/ffmpeg"
done

ours_wall="$(cut -d' ' -f1 "$work/ours" | median)"
ours_cpu="$(cut -d' ' -f2 "$work/ours" | median)"
ff_wall="$(cut -d' ' -f1 "$work/ffmpeg" | median)"
ff_cpu="$(cut -d' ' -f2 "$work/ffmpeg" | median)"
echo "input: $(du -m "$video" | cut -f1) MB video, $(du -m "$audio" | cut -f1) MB audio, 600 s; $rounds rounds each, medians"
echo "vantelor: {\"wall_seconds\":$ours_wall,\"cpu_seconds\":$ours_cpu,\"output_bytes\":$(stat -c %s "$work/ours.mp4")}"
echo "ffmpeg:   {\"wall_seconds\":$ff_wall,\"cpu_seconds\":$ff_cpu,\"output_bytes\":$(stat -c %s "$work/ffmpeg.mp4")}"
awk -v a="$ours_wall" -v b="$ff_wall" -v c="$ours_cpu" -v d="$ff_cpu" \
  'BEGIN { printf "ratio vantelor/ffmpeg: wall %.3f, CPU %.3f\n", a / b, c / d }'
