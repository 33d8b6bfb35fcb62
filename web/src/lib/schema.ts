// zod as the page uses it. The page's policy admits no eval: without this, zod
// probes `new Function` on its first parse, which the policy refuses and
// reports as a violation. Every schema imports z from here (the service's
// contracts through api/notation), so the setting is in force before any parse.

import { z } from "zod";

z.config({ jitless: true });

export { z };
