import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    // One HTML file per route ("/settings" -> settings.html), served from the program's own asset table.
    adapter: adapter({ pages: 'build', assets: 'build', fallback: undefined, precompress: false, strict: true }),
    prerender: { entries: ['*'] },
    version: { name: '1.0.3' },
    output: { bundleStrategy: 'split' }
  }
};

export default config;
