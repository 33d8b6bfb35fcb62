import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";

/**
 * Runs a form's action on submit without letting the browser submit it. The
 * form's data is read at once; while the action runs the form is pending;
 * when it ends the form is rebuilt (`formKey` changes), so every field starts
 * again from its default value and nothing typed is kept.
 */
export function useSubmission<S>(action: (data: FormData) => Promise<S>, initial: S) {
  const [state, setState] = useState<S>(initial);
  const [pending, setPending] = useState(false);
  const [formKey, setFormKey] = useState(0);
  const busy = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const onSubmit = useCallback(
    (event: FormEvent<HTMLFormElement>) => {
      event.preventDefault();
      if (busy.current) return;
      const submitter = (event.nativeEvent as SubmitEvent).submitter ?? null;
      const data = new FormData(event.currentTarget, submitter);
      busy.current = true;
      setPending(true);
      void action(data)
        .then(
          (next) => next,
          () => initial,
        )
        .then((next) => {
          busy.current = false;
          if (!mounted.current) return;
          setState(next);
          setPending(false);
          setFormKey((k) => k + 1);
        });
    },
    [action, initial],
  );

  return { state, setState, pending, formKey, onSubmit };
}
