// What every test of the built page shares: one browser per test file, and a fresh loopback server
// per test (a fresh origin, so browser storage starts empty each time).
import { after, before } from 'node:test';
import { DIST, assertBuilt, launch, serve } from './helpers.mjs';

export let env;

export function useBuiltPage() {
  before(async () => {
    assertBuilt();
    env = await launch();
  });
  after(async () => env && env.close());
}

export async function withServer(fn) {
  const server = await serve([['/', DIST]]);
  try {
    return await fn(server.url + '/index.html');
  } finally {
    await server.close();
  }
}
