// Per-request context handed to every route handler.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { ApiError, invalid } from './errors.ts';
import type { World } from './world.ts';

export class Reply {
  constructor(
    readonly status: number,
    readonly body: unknown,
    readonly headers: Record<string, string> = {},
  ) {}
}

/**
 * A body made piece by piece as it is sent, for long ones (streams): the service goes on answering other
 * requests meanwhile, and makes only what the client reads. `piece` answers bytes [start, end] (inclusive).
 */
export interface PieceBody {
  readonly length: number;
  piece(start: number, end: number): Buffer;
}

/** Raw bytes answer (images, audio). */
export class RawReply {
  constructor(
    readonly status: number,
    readonly body: Buffer | PieceBody,
    readonly headers: Record<string, string>,
  ) {}
}

export const reply = (status: number, body: unknown, headers?: Record<string, string>): Reply =>
  new Reply(status, body, headers);

/** True for "application/json" and "application/<something>+json", parameters aside. */
export function isJsonType(contentType: string | undefined): boolean {
  const type = (contentType ?? '').split(';')[0]!.trim().toLowerCase();
  return type === 'application/json' || /^application\/[a-z0-9.+-]+\+json$/.test(type);
}

export class Ctx {
  params: Record<string, string> = {};
  userId: string | null = null;
  private parsed: unknown = undefined;
  private parsedDone = false;

  constructor(
    readonly req: IncomingMessage,
    readonly res: ServerResponse,
    readonly method: string,
    readonly path: string,
    readonly query: URLSearchParams,
    readonly rawBody: Buffer,
    readonly requestId: string,
    readonly world: World,
    readonly origin: string,
  ) {}

  header(name: string): string | undefined {
    const v = this.req.headers[name.toLowerCase()];
    return Array.isArray(v) ? v[0] : v;
  }

  /**
   * The JSON body; a missing body reads as `undefined`, one sent without a JSON
   * content type is a 415, a broken one is a 400.
   */
  json(): unknown {
    if (!this.parsedDone) {
      this.parsedDone = true;
      const text = this.rawBody.toString('utf8').trim();
      if (text === '') {
        this.parsed = undefined;
      } else {
        if (!isJsonType(this.header('content-type'))) {
          throw new ApiError(415, 'unsupported_media_type', 'The request body must be sent as JSON (content-type "application/json").');
        }
        try {
          this.parsed = JSON.parse(text);
        } catch {
          throw new ApiError(400, 'invalid_json', 'The request body is not valid JSON.');
        }
      }
    }
    return this.parsed;
  }

  /** The JSON body as an object; anything else is a 400. An absent body reads as {}. */
  body(): Record<string, unknown> {
    const v = this.json();
    if (v === undefined) return {};
    if (v === null || typeof v !== 'object' || Array.isArray(v)) throw invalid('The request body must be a JSON object.');
    return v as Record<string, unknown>;
  }

  /** The signed-in user's id; throws 401 when the bearer token is missing, unknown or expired. */
  user(): string {
    if (this.userId) return this.userId;
    this.userId = this.world.auth.userForBearer(this.header('authorization'));
    return this.userId;
  }

  /** The signed-in user's id when a valid bearer token was sent, else null (never throws). */
  optionalUser(): string | null {
    try {
      return this.user();
    } catch {
      return null;
    }
  }
}
