// The pure half of the page translations: which dictionary a language tag stands for, how a dotted key
// is looked up and how placeholders are filled. The reactive half is in index.ts.

/** The two languages the pages ship dictionaries for. */
export const SUPPORTED_LOCALES = ['en-US', 'es-ES'] as const;
export type SupportedLocale = (typeof SUPPORTED_LOCALES)[number];

/** A dictionary: dotted keys to texts (nested objects are looked up too). */
export type Dictionary = { [key: string]: string | Dictionary };

/** Placeholder values; undefined and null become the empty text. */
export type TranslateParams = Record<string, unknown>;

export type TranslateFn = (key: string, params?: TranslateParams) => string;

/** Any tag to one of the two shipped languages: Spanish for "es…", English for everything else. */
export function normalizeLocale(tag: string | null | undefined): SupportedLocale {
  if (!tag) {
    return 'en-US';
  }
  const lower = tag.toLowerCase();
  if (lower.startsWith('en')) {
    return 'en-US';
  }
  if (lower.startsWith('es')) {
    return 'es-ES';
  }
  return 'en-US';
}

/** The browser's language, or "en-US" outside a browser. */
export function getNavigatorLocale(): string {
  if (typeof navigator === 'undefined' || navigator === null) {
    return 'en-US';
  }
  const legacy = navigator as Navigator & { userLanguage?: string };
  return navigator.language || legacy.userLanguage || 'en-US';
}

/** The entry of a key: the flat entry first, then a walk through nested objects. */
export function getPath(dictionary: Dictionary, key: string): unknown {
  if (Object.prototype.hasOwnProperty.call(dictionary, key)) {
    return dictionary[key];
  }
  let node: unknown = dictionary;
  for (const segment of key.split('.')) {
    if (node === null || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, segment)) {
      return undefined;
    }
    node = (node as Record<string, unknown>)[segment];
  }
  return node;
}

/** A placeholder: a name of letters, digits or underscores in braces, no spaces. */
export const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills every placeholder from `params`; without params the text stays as it is, braces included. */
export function format(text: string, params?: TranslateParams): string {
  if (!params) {
    return text;
  }
  return text.replace(PLACEHOLDER, (_, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(params, name) ? params[name] : undefined;
    return value === undefined || value === null ? '' : String(value);
  });
}

/**
 * The translate function over one dictionary: the text, or the key itself when there is none.
 *
 * A numeric `count` parameter picks the plural form the language uses for it: the entry of the key
 * followed by "_" and the form's name ("stats.sessions_one") when the dictionary has one, else the
 * key's own entry, which holds the form for every other count.
 */
export function translator(dictionary: Dictionary, locale: SupportedLocale = 'en-US'): TranslateFn {
  const plurals = new Intl.PluralRules(locale);
  return (key, params) => {
    const count = params?.count;
    const form = typeof count === 'number' ? getPath(dictionary, `${key}_${plurals.select(count)}`) : undefined;
    const value = typeof form === 'string' ? form : getPath(dictionary, key);
    return typeof value === 'string' ? format(value, params) : key;
  };
}
