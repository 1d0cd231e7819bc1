/** The pages that the native side opens, by route. */
export const PAGE_ROUTES = [
  '/',
  '/settings',
  '/onboarding',
  '/overlay',
  '/mini-panel',
  '/light-break',
  '/prebreak',
  '/posture',
  '/cursor-badge'
] as const;

export type PageRoute = (typeof PAGE_ROUTES)[number];

/** The HTML file of the page build that serves a route. */
export function routeFile(route: PageRoute): string {
  return route === '/' ? '/index.html' : `${route}.html`;
}
