// The sections of the settings window's sidebar, in their order, and the "section" query that opens one.

export const SECTIONS = [
  { id: 'general', icon: 'settings' },
  { id: 'timers', icon: 'timer' },
  { id: 'posture', icon: 'posture' },
  { id: 'notifications', icon: 'bell' },
  { id: 'sound', icon: 'volume' },
  { id: 'shortcuts', icon: 'keyboard' },
  { id: 'meeting', icon: 'video' },
  { id: 'appearance', icon: 'palette' },
  { id: 'statistics', icon: 'chart' },
  { id: 'about', icon: 'info' }
] as const;

export type SectionId = (typeof SECTIONS)[number]['id'];

/** The section a "section" query names, or null when it names none (the page keeps its section). */
export function sectionFromQuery(search: URLSearchParams): SectionId | null {
  const value = search.get('section');
  return SECTIONS.some((section) => section.id === value) ? (value as SectionId) : null;
}

/** The header title key of a section. */
export function sectionTitleKey(id: SectionId): string {
  return id === 'about' ? 'settings.section.about.title' : `settings.nav.${id}`;
}

/**
 * The maker's website and support address, on the domain that also serves the updates; the policy pages
 * follow the page's language.
 */
export const MAKER_WEBSITE = 'https://halcyra.org';
export const SUPPORT_EMAIL = 'support@halcyra.org';

export function legalPageUrl(kind: 'privacy-policy' | 'terms', locale: string): string {
  const folder = locale === 'es-ES' ? 'es' : 'en';
  return `${MAKER_WEBSITE}/${folder}/${kind}/`;
}
