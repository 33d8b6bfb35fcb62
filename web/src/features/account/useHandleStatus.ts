// The username field's status: "yours" and rule problems at once, otherwise a
// check with the service 400 ms after the last change. A newer change cancels
// the pending check, and an answer that arrives after it is ignored.

import { useCallback, useEffect, useRef, useState } from "react";
import { checkHandleAction } from "./actions";
import { HANDLE_MESSAGES, normaliseHandle, validateHandle, type HandleStatus } from "./handle";

export const HANDLE_CHECK_DELAY_MS = 400;

export function useHandleStatus(currentHandle: string, delayMs: number = HANDLE_CHECK_DELAY_MS) {
  const [status, setStatus] = useState<HandleStatus>({ kind: "idle" });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pending = useRef<AbortController | null>(null);

  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    pending.current?.abort();
    pending.current = null;
  }, []);

  useEffect(() => cancel, [cancel]);

  /** Recomputes the status for the field's new text (against `against`, the current handle by default). */
  const update = useCallback(
    (typed: string, against: string = currentHandle) => {
      cancel();
      const handle = normaliseHandle(typed);
      if (handle === against.toLowerCase()) {
        setStatus({ kind: "yours" });
        return;
      }
      const problem = validateHandle(handle);
      if (problem) {
        setStatus({ kind: "unavailable", message: problem });
        return;
      }
      setStatus({ kind: "checking" });
      timer.current = setTimeout(() => {
        timer.current = null;
        const abort = new AbortController();
        pending.current = abort;
        void checkHandleAction(handle, abort.signal).then(
          (answer) => {
            if (abort.signal.aborted) return;
            pending.current = null;
            if (answer.status === "available") setStatus({ kind: "available" });
            else if (answer.status === "yours") setStatus({ kind: "yours" });
            else if (answer.status === "error") setStatus({ kind: "idle" });
            else setStatus({ kind: "unavailable", message: answer.message || HANDLE_MESSAGES.refused });
          },
          () => {
            if (!abort.signal.aborted) setStatus({ kind: "idle" });
          },
        );
      }, delayMs);
    },
    [cancel, currentHandle, delayMs],
  );

  return { status, update };
}
