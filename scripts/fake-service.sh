# Sourced by the scripts that need the fake service: `start_fake_service` starts it on a free loopback
# port and sets FAKE_PID and FAKE_ORIGIN (its output goes to FAKE_LOG); `stop_fake_service` ends it.
FAKE_PID=""
FAKE_ORIGIN=""
FAKE_LOG=""

start_fake_service() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  FAKE_LOG=$(mktemp)
  (cd "$root/tests" && exec node --import tsx fake-service/src/main.ts --port 0 "$@") >"$FAKE_LOG" 2>&1 &
  FAKE_PID=$!
  for _ in $(seq 1 300); do
    FAKE_ORIGIN=$(sed -n 's/^listening //p' "$FAKE_LOG" | head -n1)
    [ -n "$FAKE_ORIGIN" ] && return 0
    kill -0 "$FAKE_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the fake service did not start:" >&2
  cat "$FAKE_LOG" >&2
  return 1
}

stop_fake_service() {
  if [ -n "$FAKE_PID" ]; then kill "$FAKE_PID" 2>/dev/null || true; fi
  if [ -n "$FAKE_LOG" ]; then rm -f "$FAKE_LOG"; fi
  FAKE_PID=""
}
