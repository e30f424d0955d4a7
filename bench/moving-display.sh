# Sourced by the recording benches: a private X server of the given size showing moving content,
# and the test PulseAudio daemon, both stopped when the script exits. Paths are relative to the
# repository root.

source scripts/test-services.sh
PAINTER_PID=""

stop_moving_display() {
  [ -n "$PAINTER_PID" ] && kill "$PAINTER_PID" 2>/dev/null && wait "$PAINTER_PID" 2>/dev/null || true
  stop_test_services
}

# start_moving_display SIZE BUILD_DIR
start_moving_display() {
  trap stop_moving_display EXIT
  TEST_RUNTIME_DIR="$(mktemp -d /tmp/vantelor-bench.XXXXXX)"
  start_xvfb "$1"
  start_pulse
  "$2/bench/vantelor-moving-content" "$VANTELOR_TEST_DISPLAY" &
  PAINTER_PID=$!
  sleep 1
}
