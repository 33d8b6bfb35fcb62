# Sourced by the scripts that run the app where no sound server may be running (a private test session,
# a headless machine). `start_sound_server` starts a private PulseAudio server with one null sink
# ("quorvane_null", 44.1 kHz stereo) in a fresh private folder and exports PULSE_SERVER for everything
# started afterwards; the sink's monitor source ("quorvane_null.monitor", also @DEFAULT_MONITOR@)
# captures what plays. `stop_sound_server` ends it and removes the folder. `sound_server_answers` tells
# whether a server already answers this environment.
# Without a sound server WebKit still "plays", into a clocked fallback that produces nothing.
SOUND_PID=""
SOUND_DIR=""

sound_server_answers() {
  command -v pactl >/dev/null 2>&1 && timeout 5 pactl info >/dev/null 2>&1
}

start_sound_server() {
  if ! command -v pulseaudio >/dev/null 2>&1; then
    echo "sound-server: pulseaudio is not installed; media plays into a silent fallback" >&2
    return 0
  fi
  SOUND_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-sound.XXXXXX")  # mode 0700: only this user reaches the socket
  # A per-user server even as root (--system=false), kept alive while idle, with nothing but the null
  # sink and a native socket in the private folder: no autospawn, no desktop modules, no shared memory
  # (the web engine's sandboxed process reaches the socket only).
  HOME="$SOUND_DIR" XDG_RUNTIME_DIR="$SOUND_DIR" XDG_CONFIG_HOME="$SOUND_DIR/config" \
    pulseaudio --daemonize=no --system=false --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
    --realtime=no --high-priority=no --log-target=stderr --log-level=error \
    --load="module-null-sink sink_name=quorvane_null rate=44100 channels=2 sink_properties=device.description=Quorvane-null-sink" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$SOUND_DIR/native" \
    >/dev/null 2>"$SOUND_DIR/log" &
  SOUND_PID=$!
  export PULSE_SERVER="unix:$SOUND_DIR/native"
  unset PULSE_COOKIE PULSE_SINK PULSE_SOURCE
  for _ in $(seq 1 100); do
    if [ -S "$SOUND_DIR/native" ] && sound_server_answers; then return 0; fi
    kill -0 "$SOUND_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "sound-server: the private PulseAudio server did not start:" >&2
  cat "$SOUND_DIR/log" >&2
  stop_sound_server
  unset PULSE_SERVER
  return 1
}

stop_sound_server() {
  if [ -n "$SOUND_PID" ]; then
    kill "$SOUND_PID" 2>/dev/null || true
    wait "$SOUND_PID" 2>/dev/null || true
  fi
  if [ -n "$SOUND_DIR" ]; then rm -rf "$SOUND_DIR"; fi
  SOUND_PID=""
  SOUND_DIR=""
}
