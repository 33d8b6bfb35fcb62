import { m } from "framer-motion";
import { CircleCheck, TriangleAlert } from "lucide-react";

export interface FormMessageProps {
  message?: string | null;
  tone?: "error" | "success" | "info";
}

/** A form's outcome line; nothing for an empty message. */
export function FormMessage({ message, tone = "error" }: FormMessageProps) {
  if (!message) return null;
  const isError = tone === "error";
  return (
    <m.div
      role={isError ? "alert" : "status"}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      transition={{ duration: 0.28 }}
      className={
        isError
          ? "flex items-start gap-2 rounded-md bg-danger/10 px-3 py-2 text-sm text-danger"
          : "flex items-start gap-2 rounded-md bg-accent/12 px-3 py-2 text-sm text-accent-bright"
      }
    >
      {isError ? (
        <TriangleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
      ) : (
        <CircleCheck aria-hidden className="mt-0.5 size-4 shrink-0" />
      )}
      <span>{message}</span>
    </m.div>
  );
}
