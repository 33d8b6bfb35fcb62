import { useEffect, useRef, type ReactNode } from "react";
import { ToastHost } from "../../components/ToastHost";
import { createPatternBackground } from "./background";

function PatternBackdrop() {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const container = ref.current;
    if (!container) return;
    const background = createPatternBackground(container);
    if (!background) return;
    const onResize = () => background.draw();
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      background.destroy();
    };
  }, []);
  return <div ref={ref} aria-hidden="true" className="pointer-events-none fixed inset-0 opacity-40" data-testid="auth-background" />;
}

/** The frame of the signed-out screens: a black window with the pattern behind a centred column. */
export function AuthLayout({ children }: { children?: ReactNode }) {
  return (
    <div className="relative min-h-screen bg-black text-fg">
      <PatternBackdrop />
      <div className="relative flex min-h-screen flex-col items-center justify-center px-4 pb-8 pt-11">
        <main className="w-full max-w-[28rem]">{children}</main>
      </div>
      <ToastHost />
    </div>
  );
}
