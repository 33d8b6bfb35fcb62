// All routes of the fake service.
import { Router } from '../router.ts';
import { registerAuthRoutes } from './auth.ts';

export function buildRouter(): Router {
  const r = new Router();
  registerAuthRoutes(r);
  return r;
}
