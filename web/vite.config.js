import { defineConfig } from 'vite';

// The shell serves the built files from its embedded table under a custom scheme, so every URL in
// the page must be relative and the build must stay at one script and one stylesheet.
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
  },
  test: {
    include: ['tests/unit/**/*.test.js'],
    environment: 'node',
  },
});
