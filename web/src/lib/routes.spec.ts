import { describe, expect, test } from 'vitest';
import { PAGE_ROUTES, routeFile } from './routes';

describe('routeFile', () => {
  test.each([
    ['/', '/index.html'],
    ['/settings', '/settings.html'],
    ['/mini-panel', '/mini-panel.html'],
    ['/cursor-badge', '/cursor-badge.html']
  ] as const)('%s is served from %s', (route, file) => {
    expect(routeFile(route)).toBe(file);
  });

  test('every route has a distinct file', () => {
    expect(new Set(PAGE_ROUTES.map(routeFile)).size).toBe(PAGE_ROUTES.length);
  });
});
