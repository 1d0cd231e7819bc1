// See https://svelte.dev/docs/kit/types#app.d.ts
declare global {
  namespace App {}

  // Build settings handed to the page build by CMake (see src/lib/build-settings.ts).
  interface ImportMetaEnv {
    readonly VITE_HALCYRA_CRASH_REPORT_DSN?: string;
    readonly VITE_HALCYRA_ANALYTICS_KEY?: string;
    readonly VITE_HALCYRA_ANALYTICS_HOST?: string;
    readonly VITE_HALCYRA_ANALYTICS_FALLBACK_HOST?: string;
  }
}

export {};
