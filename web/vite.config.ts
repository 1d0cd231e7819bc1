import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [sveltekit()],
  build: { chunkSizeWarningLimit: 600 },
  test: {
    expect: { requireAssertions: true },
    projects: [
      {
        extends: './vite.config.ts',
        test: { name: 'node', environment: 'node', include: ['src/**/*.spec.ts'], exclude: ['src/**/*.svelte.spec.ts'] }
      },
      {
        // Components drawn into a document of their own (jsdom), with Svelte's browser build.
        extends: './vite.config.ts',
        plugins: [svelteTesting()],
        // A whole page drawn in jsdom takes well under a second alone, but several seconds on a loaded
        // machine; the default five-second limit then fails tests that wait on nothing real.
        test: { name: 'dom', environment: 'jsdom', include: ['src/**/*.svelte.spec.ts'], testTimeout: 20000 }
      }
    ]
  }
});
