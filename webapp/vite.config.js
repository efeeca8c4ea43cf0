// Build of the built-in web UI. The output goes straight into the service's embedded store folder,
// laid out as the store expects: index.html and favicon.ico at the top, css/, js/ and img/ below,
// every built file named with an eight-digit content hash so the page and the store always match.
// The build is reproducible: the same lockfile gives byte-identical output (no time stamps anywhere).
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue2';
import { OLDEST } from './tools/check-browser-target.mjs';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  base: './',
  plugins: [vue()],
  build: {
    // The oldest browsers the kiosk page supports; syntax is lowered for them, and the web build
    // check (tools/check-browser-target.mjs) fails on built-ins they lack.
    target: OLDEST,
    outDir: here('../cardilo/ui/dist'),
    emptyOutDir: true,
    // No source maps: the committed build is what the service embeds and ships, not a debugging aid.
    sourcemap: false,
    // Icons stay separate files (they are also the store's named pictures), never inlined.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rollupOptions: {
      input: { app: here('index.html') },
      output: {
        hashCharacters: 'hex',
        entryFileNames: 'js/[name].[hash:8].js',
        chunkFileNames: 'js/[name].[hash:8].js',
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? asset.name ?? '';
          return name.endsWith('.css') ? 'css/[name].[hash:8][extname]' : 'img/[name].[hash:8][extname]';
        },
        // Framework, HTTP client and chart library in one vendor bundle, the application alone.
        manualChunks: (id) => (id.includes('node_modules') ? 'chunk-vendors' : undefined),
      },
    },
  },
});
