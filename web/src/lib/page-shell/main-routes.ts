// The routes of the program's own windows that are not break surfaces, panels or the wizard. Only these
// load the update status and run the periodic update checks.

const SURFACE_PREFIXES = [
  '/overlay',
  '/posture',
  '/prebreak',
  '/cursor-badge',
  '/onboarding',
  '/light-break',
  '/mini-panel'
] as const;

export function isMainRoute(pathname: string): boolean {
  return !SURFACE_PREFIXES.some((prefix) => pathname.startsWith(prefix));
}
