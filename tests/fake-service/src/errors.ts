// Errors answered in the service's error shape:
// {"error": {"code", "message", "retryAfterSeconds"?, "details"?}}

export type ErrorDetails = Record<string, string | number>;

export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details?: ErrorDetails,
    readonly retryAfterSeconds?: number,
  ) {
    super(message);
  }

  body(): { error: Record<string, unknown> } {
    const error: Record<string, unknown> = { code: this.code, message: this.message };
    if (this.retryAfterSeconds !== undefined) error.retryAfterSeconds = this.retryAfterSeconds;
    if (this.details !== undefined) error.details = this.details;
    return { error };
  }
}

export const invalid = (message: string, field?: string): ApiError =>
  new ApiError(400, 'invalid_input', message, field ? { field } : undefined);

export const notFound = (what = 'That item'): ApiError =>
  new ApiError(404, 'not_found', `${what} was not found.`);

export const forbidden = (message = 'You do not have access to this.'): ApiError =>
  new ApiError(403, 'forbidden', message);

export const unauthenticated = (message = 'Sign in to continue.'): ApiError =>
  new ApiError(401, 'unauthenticated', message);

export const conflict = (message: string, code = 'conflict'): ApiError => new ApiError(409, code, message);

export const rateLimited = (seconds: number): ApiError =>
  new ApiError(429, 'rate_limited', 'Too many attempts. Try again later.', undefined, seconds);

export function errorBody(status: number, code: string, message: string): { error: Record<string, unknown> } {
  return new ApiError(status, code, message).body();
}
