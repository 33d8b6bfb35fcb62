#!/usr/bin/env bash
# Checks that a release build carries no test hook: neither the test control channel, nor the
# loopback service origin, nor the web inspector switch, nor any other test-only knob; in the
# executable (its symbols and strings) and in the web client it embeds.
#   scripts/check-release.sh BINARY WEB_DIST
# With --expect-hooks it checks the opposite (used on the development build, so that a check that
# no longer finds anything fails instead of passing silently).
set -uo pipefail
expect_hooks=0
if [ "${1:-}" = "--expect-hooks" ]; then expect_hooks=1; shift; fi
binary=${1:?binary}
dist=${2:?web dist folder}
[ -x "$binary" ] || { echo "check-release: no executable at $binary" >&2; exit 2; }
[ -d "$dist" ] || { echo "check-release: no web client at $dist" >&2; exit 2; }

found=()
symbols=$(nm -C "$binary" 2>/dev/null; nm -D -C "$binary" 2>/dev/null)
texts=$(strings -a "$binary")
# name | where | pattern
# In the web client a loopback origin counts only with a port: libraries carry "http://localhost"
# as a base for parsing relative addresses, which is no service origin.
while IFS='|' read -r name where pattern; do
  case "$where" in
    symbols) grep -qE -- "$pattern" <<<"$symbols" && found+=("$name") ;;
    strings) grep -qE -- "$pattern" <<<"$texts" && found+=("$name") ;;
    web) grep -rqE -- "$pattern" "$dist" && found+=("$name (web client)") ;;
  esac
done <<'TABLE'
control channel|symbols|start_test_control
control channel|strings|QUORVANE_TEST_CONTROL
loopback origin|strings|https?://(127\.0\.0\.1|localhost|\[::1\])
test-only knob|strings|QUORVANE_TEST_
inspector switch|symbols|webkit_settings_set_enable_developer_extras
inspector switch|strings|enable-developer-extras
loopback origin|web|https?://(127\.0\.0\.1|localhost|\[::1\]):[0-9]+
test-only knob|web|__QUORVANE_TEST
TABLE

if [ "$expect_hooks" = 1 ]; then
  if [ ${#found[@]} -eq 0 ]; then
    echo "check-release: the development build shows no test hook; the release check finds nothing" >&2
    exit 1
  fi
  echo "check-release: development build has its test hooks (${#found[@]} found), as expected"
  exit 0
fi
# The opener's scope: exactly eight https patterns, and no pattern of any other scheme (test builds add
# the configured service origin, which may be plain http on loopback).
patterns=$(grep -E '^[a-z]+://[^ /]+/\*$' <<<"$texts" | sort -u)
if [ "$(grep -cE '^https://' <<<"$patterns")" != 8 ] || grep -qvE '^https://' <<<"$patterns"; then
  found+=("opener scope other than eight https patterns: $(tr '\n' ' ' <<<"$patterns")")
fi

if [ ${#found[@]} -gt 0 ]; then
  printf 'check-release: %s holds test hooks:\n' "$binary" >&2
  printf '  %s\n' "${found[@]}" | sort -u >&2
  exit 1
fi
echo "check-release: $binary holds no test hook"
