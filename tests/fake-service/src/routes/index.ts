// All routes of the fake service.
import { Router } from '../router.ts';
import { registerAccountRoutes } from './account.ts';
import { registerAuthRoutes } from './auth.ts';
import { registerCatalogueRoutes } from './catalogue.ts';
import { registerInsightRoutes } from './insights.ts';
import { registerLibraryRoutes } from './library.ts';
import { registerMiscRoutes } from './misc.ts';
import { registerPlaylistRoutes } from './playlists.ts';
import { registerSocialRoutes } from './social.ts';

export function buildRouter(): Router {
  const r = new Router();
  registerAuthRoutes(r);
  registerAccountRoutes(r);
  registerCatalogueRoutes(r);
  registerLibraryRoutes(r);
  registerPlaylistRoutes(r);
  registerSocialRoutes(r);
  registerMiscRoutes(r);
  registerInsightRoutes(r);
  return r;
}
