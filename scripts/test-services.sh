# Helpers for scripts/test: a private X server and a private PulseAudio daemon whose default
# source plays a 440 Hz tone in real time. Sourced, not run; paths are relative to the
# repository root.

TEST_RUNTIME_DIR=""
XVFB_PID=""
PULSE_PID=""
MICROPHONE_PID=""

# start_xvfb [WIDTHxHEIGHT]: 640x1136 unless told.
start_xvfb() {
  local size="${1:-640x1136}"
  local display
  # A free display number: no lock file and no socket of another server.
  for _ in $(seq 20); do
    display=":$((90 + RANDOM % 400))"
    [ ! -e "/tmp/.X${display#:}-lock" ] && [ ! -e "/tmp/.X11-unix/X${display#:}" ] && break
  done
  Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp -noreset +extension MIT-SHM >"$TEST_RUNTIME_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 50); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
    echo "Xvfb did not start on $display:" >&2
    cat "$TEST_RUNTIME_DIR/xvfb.log" >&2
    return 1
  fi
  export VANTELOR_TEST_DISPLAY="$display"
}

# As root PulseAudio only warns in this per-user mode, but it keeps its cookie and state under
# $HOME: a private HOME keeps the root account untouched.
start_pulse() {
  export XDG_RUNTIME_DIR="$TEST_RUNTIME_DIR/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export PULSE_STATE_PATH="$TEST_RUNTIME_DIR/pulse-state"
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  export PULSE_COOKIE="$TEST_RUNTIME_DIR/pulse-cookie"
  mkdir -p "$TEST_RUNTIME_DIR/home"
  HOME="$TEST_RUNTIME_DIR/home" pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=test_sink" \
    --load="module-always-sink" \
    --log-target=stderr >"$TEST_RUNTIME_DIR/pulse.log" 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  # The microphone: a tone written in real time into a pipe source. (module-sine-source renders
  # two seconds ahead at a time, which no real microphone does; it is the fallback before the
  # tone program is built.)
  local microphone="build/tests/support/microphone/vantelor-test-microphone"
  local fifo="$TEST_RUNTIME_DIR/microphone.fifo"
  if [ -x "$microphone" ]; then
    pactl load-module module-pipe-source source_name=test_sine file="$fifo" \
      format=s16le rate=44100 channels=2 >/dev/null
    "$microphone" >"$fifo" 2>/dev/null &
    MICROPHONE_PID=$!
  else
    pactl load-module module-sine-source source_name=test_sine frequency=440 rate=44100 >/dev/null
  fi
  if ! pactl set-default-source test_sine >/dev/null 2>&1; then
    echo "PulseAudio did not start:" >&2
    cat "$TEST_RUNTIME_DIR/pulse.log" >&2
    return 1
  fi
  export VANTELOR_TEST_PULSE=1
}

start_test_services() {
  TEST_RUNTIME_DIR="$(mktemp -d /tmp/vantelor-test.XXXXXX)"
  start_xvfb
  start_pulse
}

stop_test_services() {
  [ -n "$MICROPHONE_PID" ] && kill "$MICROPHONE_PID" 2>/dev/null && wait "$MICROPHONE_PID" 2>/dev/null || true
  [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null && wait "$PULSE_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  [ -n "$TEST_RUNTIME_DIR" ] && rm -rf "$TEST_RUNTIME_DIR" || true
}
