# What the side-by-side sound comparisons share: busy processes, and one recording of the test
# display and its default microphone by vantelor-capture-bench and, at the same time, by
# `ffmpeg -f x11grab -f pulse` with the recorder's own settings. Sourced, not run, after
# scripts/test-services.sh, from the repository root, with `build` naming the build folder.

LOAD_PIDS=()

# require_bench_tools PROGRAM...: each built program, and ffmpeg.
require_bench_tools() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
  done
  command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (scripts/setup)" >&2; exit 1; }
}

# start_load N: N busy `yes` processes, until stop_load.
start_load() {
  for _ in $(seq "$1"); do
    yes >/dev/null &
    LOAD_PIDS+=("$!")
  done
}

stop_load() {
  for pid in "${LOAD_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  LOAD_PIDS=()
}

# start_bench_services SIZE SOURCE: a private X server of the size and sound server whose default
# source is a pipe source of that name, fed through "$fifo".
start_bench_services() {
  TEST_RUNTIME_DIR="$(mktemp -d /tmp/vantelor-bench.XXXXXX)"
  start_xvfb "$1"
  start_pulse
  fifo="$TEST_RUNTIME_DIR/$2.fifo"
  pactl load-module module-pipe-source source_name="$2" file="$fifo" format=s16le rate=44100 channels=2 >/dev/null
  pactl set-default-source "$2"
}

# recording_settings PRESET SIZE: sets width, height, fps and kbps to what the recorder writes.
recording_settings() {
  read -r width height fps kbps < <("$build/bench/vantelor-capture-bench" --preset "$1" --settings-for "$2")
}

# record_side_by_side SECONDS PRESET SIZE WITH_FFMPEG: records with both (with ffmpeg unless
# WITH_FFMPEG is 0), after recording_settings; sets ours_out and ffmpeg_out. The capture's log is
# "$TEST_RUNTIME_DIR/ours.log".
record_side_by_side() {
  local seconds="$1" preset="$2" size="$3" with_ffmpeg="$4" ours_pid ffmpeg_pid
  "$build/bench/vantelor-capture-bench" --display "$VANTELOR_TEST_DISPLAY" --seconds "$seconds" \
    --preset "$preset" --out "$TEST_RUNTIME_DIR/ours" >"$TEST_RUNTIME_DIR/ours.json" 2>"$TEST_RUNTIME_DIR/ours.log" &
  ours_pid=$!
  ffmpeg_out="$TEST_RUNTIME_DIR/ffmpeg.mp4"
  if [ "$with_ffmpeg" != 0 ]; then
    ffmpeg -hide_banner -loglevel error -nostdin -y \
      -f x11grab -framerate "$fps" -video_size "$size" -draw_mouse 0 -i "$VANTELOR_TEST_DISPLAY" \
      -f pulse -i default -t "$seconds" \
      -vf "scale=${width}:${height}" -pix_fmt yuv420p \
      -c:v libx264 -preset veryfast -tune zerolatency -profile:v main -level 3.2 -b:v "${kbps}k" -g "$fps" -bf 0 -threads 2 \
      -c:a aac -b:a 64k -ar 44100 -ac 2 -video_track_timescale "$fps" -movflags +faststart "$ffmpeg_out" &
    ffmpeg_pid=$!
    wait "$ffmpeg_pid" || { echo "ffmpeg failed" >&2; exit 1; }
  fi
  wait "$ours_pid" || { echo "vantelor-capture-bench failed:" >&2; tail -n 20 "$TEST_RUNTIME_DIR/ours.log" >&2; exit 1; }
  ours_out="$(tail -n 1 "$TEST_RUNTIME_DIR/ours.json" | sed -n 's/.*"output":"\([^"]*\)".*/\1/p')"
}
