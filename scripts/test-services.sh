# Helpers for scripts/test: a private X server and a private PulseAudio daemon with a sine source.
# Sourced, not run.

TEST_RUNTIME_DIR=""
XVFB_PID=""
PULSE_PID=""

start_xvfb() {
  local display=":$((90 + RANDOM % 400))"
  Xvfb "$display" -screen 0 640x1136x24 -nolisten tcp +extension MIT-SHM >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
  done
  export VANTELOR_TEST_DISPLAY="$display"
}

start_pulse() {
  export XDG_RUNTIME_DIR="$TEST_RUNTIME_DIR/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export PULSE_STATE_PATH="$TEST_RUNTIME_DIR/pulse-state"
  export HOME_FOR_PULSE="$TEST_RUNTIME_DIR"
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=test_sink" \
    --load="module-sine-source source_name=test_sine frequency=440 rate=44100" \
    --load="module-always-sink" \
    --log-target=stderr >"$TEST_RUNTIME_DIR/pulse.log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-source test_sine >/dev/null 2>&1 || true
  export VANTELOR_TEST_PULSE=1
}

start_test_services() {
  TEST_RUNTIME_DIR="$(mktemp -d /tmp/vantelor-test.XXXXXX)"
  start_xvfb
  start_pulse
}

stop_test_services() {
  [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$TEST_RUNTIME_DIR" ] && rm -rf "$TEST_RUNTIME_DIR" || true
}
