# Sourced by scripts/screenshots.sh and scripts/screen-sweep.sh: spreads the rows of
# scripts/screenshots.table over private desktop sessions that run side by side, each visiting its
# share with scripts/screen-rows.sh.

# screen_shares N [NAME...]: N lines, each the names of one session's rows (a line may be empty). Rows
# go a section at a time (a comment line starts a section), the largest section first to the session
# with the fewest rows so far. With names given, only those rows (a name may end in "-light": the row
# is kept then, and the caller asks for its light picture).
screen_shares() {
  local n=$1
  shift
  awk -F'|' -v n="$n" -v only="$*" '
    BEGIN { sections = 0; split(only, o, " "); for (i in o) { w = o[i]; sub(/-light$/, "", w); want[w] = 1 } ; filter = length(only) > 0 }
    function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
    /^[ \t]*#/ { if (size[sections] > 0) sections++; next }
    /^[ \t]*$/ { next }
    { name = trim($1); if (filter && !(name in want)) next; rows[sections] = rows[sections] " " name; size[sections]++ }
    END {
      for (s = 0; s <= sections; s++) order[s] = s
      # the largest sections first (a simple sort: there are a few dozen)
      for (i = 0; i <= sections; i++) for (j = i + 1; j <= sections; j++) if (size[order[j]] > size[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
      for (k = 0; k < n; k++) load[k] = 0
      for (i = 0; i <= sections; i++) {
        s = order[i]; if (size[s] == 0) continue
        best = 0; for (k = 1; k < n; k++) if (load[k] < load[best]) best = k
        share[best] = share[best] rows[s]; load[best] += size[s]
      }
      for (k = 0; k < n; k++) print trim(share[k])
    }' "$here/scripts/screenshots.table"
}

# run_screen_sessions LOGDIR LABEL MODE TOKENS_FILE: one session per line of TOKENS_FILE (the row
# names it visits, "NAME-light" for a light visit), side by side, each with the environment the caller
# exported; waits for all. Their output goes to LOGDIR/LABEL-K.log. Fails when any session failed.
run_screen_sessions() {
  local logs=$1 label=$2 mode=$3 tokens=$4 k=0 pids=() rc=0 line
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    # shellcheck disable=SC2086
    echo "$line" >"$logs/$label-$k.rows"
    tests/e2e/session.sh scripts/screen-rows.sh "$build" "$mode" $line >"$logs/$label-$k.log" 2>&1 &
    pids+=($!)
    k=$((k + 1))
  done <"$tokens"
  for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
  return $rc
}

# screen_unreported LOG: the rows of the session (LOG's .rows beside it) that its log reports neither
# as ok nor as failed: the session ended before it reached them.
screen_unreported() {
  local log=$1 row
  for row in $(cat "${log%.log}.rows" 2>/dev/null); do
    grep -qE "^screens: (.*: )?$row: (ok|FAILED) \(" "$log" || echo "$row"
  done
}

# screen_report LOGDIR: the visits of every session log, the failures last with what was seen; ends
# with "# pass N" and "# fail N" and the closing line "N passed, N failed". A row that a session never
# reported (it ended early, however) counts as failed, named, with the tail of the session's log.
screen_report() {
  local logs=$1 passed failed f missing
  cat "$logs"/*.log | grep -v 'FAILED' | grep -vE '^  ' || true
  passed=$(cat "$logs"/*.log | grep -cE '^screens: .*: ok \(' || true)
  failed=$(cat "$logs"/*.log | grep -cE '^screens: .*: FAILED' || true)
  local header=0
  for f in "$logs"/*.log; do
    missing=$(screen_unreported "$f")
    grep -qE 'FAILED|^screens: (the app ended|the window did not load|build)' "$f" || [ -n "$missing" ] || continue
    [ "$header" = 1 ] || { echo; echo "screens: what failed:"; header=1; }
    echo "-- $(basename "$f" .log)"
    grep -vE ': ok \(' "$f" | tail -n 40
    if [ -n "$missing" ]; then
      echo "screens: the session ended before these rows: $(tr '\n' ' ' <<<"$missing")"
      failed=$((failed + $(wc -l <<<"$missing")))
    fi
  done
  echo "# pass $passed"
  echo "# fail $failed"
  echo "$passed passed, $failed failed"
}
