import type { ReactNode } from "react";
import { ToastHost } from "../../components/ToastHost";

// Stand-in until the signed-out frame is built: a black frame with a centred column.
export function AuthLayout({ children }: { children?: ReactNode }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-black px-4 py-16 text-white">
      <main className="w-full max-w-[28rem]">{children}</main>
      <ToastHost />
    </div>
  );
}
