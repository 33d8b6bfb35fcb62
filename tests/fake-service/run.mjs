// Starts the fake service from any working directory: `node tests/fake-service/run.mjs [options]`.
// (`node --import tsx …/src/main.ts` works too, but only when run from tests/, where tsx resolves.)
import { register } from 'tsx/esm/api';

register();
await import('./src/main.ts');
