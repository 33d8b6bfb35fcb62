/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QUORVANE_SERVICE_ORIGIN?: string;
  readonly VITE_QUORVANE_MEDIA_ORIGIN?: string;
  readonly VITE_QUORVANE_WS_ORIGIN?: string;
  readonly VITE_QUORVANE_TEST_HOOKS?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
