// The "next" query value of the sign-in screens, turned into an in-app path
// that is safe to go to after signing in.

export const DEFAULT_NEXT_PATH = "/home";

/**
 * The in-app path named by a "next" value, or "/home" when the value is
 * missing, not an absolute in-app path, could leave the application
 * ("//host", "/\host"), or would lead back to a sign-in screen.
 */
export function safeNextPath(value: unknown): string {
  if (typeof value !== "string" || value === "" || value === "/") return DEFAULT_NEXT_PATH;
  if (!value.startsWith("/") || value.startsWith("//") || value.startsWith("/\\")) return DEFAULT_NEXT_PATH;
  if (value.startsWith("/login") || value.startsWith("/register")) return DEFAULT_NEXT_PATH;
  return value;
}
