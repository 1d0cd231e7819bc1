// The pages' translations. Every window runs its own copy: it starts in the language stored in the
// native settings ("get_locale") and follows "locale-changed" while the page stays open. The module
// never stores a language itself; changing it for good is "set_locale"'s job.

import { derived, writable, type Readable } from 'svelte/store';
import { invoke, listen } from '$lib/ipc';
import {
  getNavigatorLocale,
  normalizeLocale,
  translator,
  type Dictionary,
  type SupportedLocale,
  type TranslateFn
} from './translate';

export type { SupportedLocale, TranslateFn, TranslateParams } from './translate';

// Each dictionary is a module of its own, fetched the first time a page switches to its language. Only
// these two can ever load: a tag never becomes part of a module path.
const localeLoaders: Record<SupportedLocale, () => Promise<Dictionary>> = {
  'en-US': () => import('../../locales/en-US.json').then((module) => module.default as Dictionary),
  'es-ES': () => import('../../locales/es-ES.json').then((module) => module.default as Dictionary)
};

const dictStore = writable<Dictionary>({});

/** The page's current language tag. */
export const locale = writable<SupportedLocale>('en-US');

/** The translate function of the current dictionary; components redraw whenever it changes. */
export const t: Readable<TranslateFn> = derived([dictStore, locale], ([$dictionary, $locale]) =>
  translator($dictionary, $locale)
);

// The document says which language it is in, for screen readers and hyphenation, whoever changes the
// page's language: this module or a page setting `locale` itself.
locale.subscribe((tag) => {
  if (typeof document !== 'undefined') {
    document.documentElement.lang = tag;
  }
});

/** Switches the page to the language a tag stands for, once its dictionary has arrived. */
export async function loadLocale(tag: string): Promise<void> {
  const normalized = normalizeLocale(tag);
  const load = localeLoaders[normalized] ?? localeLoaders['en-US'];
  const dictionary = await load();
  dictStore.set(dictionary);
  locale.set(normalized);
}

async function detectInitialLocale(): Promise<SupportedLocale> {
  try {
    const stored = await invoke<string>('get_locale');
    return normalizeLocale(typeof stored === 'string' && stored !== '' ? stored : getNavigatorLocale());
  } catch {
    return normalizeLocale(getNavigatorLocale());
  }
}

/** Loads the stored language, then follows "locale-changed"; settles when the first dictionary is in. */
export async function setupI18n(): Promise<void> {
  await loadLocale(await detectInitialLocale());
  try {
    await listen<unknown>('locale-changed', (payload) => {
      if (typeof payload === 'string' && payload !== '') {
        void loadLocale(payload);
      }
    });
  } catch {
    // Without the listener the page keeps its language until it is loaded again.
  }
}
