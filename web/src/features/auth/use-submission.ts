import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { useStillShown } from "../../components/still-shown";

/** What takes the focus back in a rebuilt form: its first field or button that can take it. */
const FOCUSABLE = 'input:not([type="hidden"]):not(:disabled), textarea:not(:disabled), button:not(:disabled)';

/**
 * Runs a form's action on submit without letting the browser submit it. The
 * form's data is read at once; while the action runs the form is pending;
 * when it ends the form is rebuilt (`formKey` changes), so every field starts
 * again from its default value and nothing typed is kept. Focus that was in
 * the form when it was submitted goes to the rebuilt form's first field (the
 * element that had it is gone), or, when an outcome is shown in place of the
 * form, to the outcome's heading (`outcomeRef`, with tabIndex -1), unless
 * something else has taken it.
 */
export function useSubmission<S>(action: (data: FormData) => Promise<S>, initial: S) {
  const [state, setState] = useState<S>(initial);
  const [pending, setPending] = useState(false);
  const [formKey, setFormKey] = useState(0);
  const busy = useRef(false);
  const stillShown = useStillShown();
  const formRef = useRef<HTMLFormElement | null>(null);
  const outcomeRef = useRef<HTMLHeadingElement | null>(null);
  const focusWasIn = useRef(false);

  useEffect(() => {
    if (!focusWasIn.current) return;
    focusWasIn.current = false;
    const active = document.activeElement;
    if (active !== null && active !== document.body) return;
    (formRef.current?.querySelector<HTMLElement>(FOCUSABLE) ?? outcomeRef.current)?.focus();
  }, [formKey]);

  const onSubmit = useCallback(
    (event: FormEvent<HTMLFormElement>) => {
      event.preventDefault();
      if (busy.current) return;
      const submitter = (event.nativeEvent as SubmitEvent).submitter ?? null;
      const data = new FormData(event.currentTarget, submitter);
      focusWasIn.current = event.currentTarget.contains(document.activeElement);
      busy.current = true;
      setPending(true);
      void action(data)
        .then(
          (next) => next,
          () => initial,
        )
        .then((next) => {
          busy.current = false;
          if (!stillShown.current) return;
          setState(next);
          setPending(false);
          setFormKey((k) => k + 1);
        });
    },
    [action, initial, stillShown],
  );

  return { state, setState, pending, formKey, formRef, outcomeRef, onSubmit };
}
