// Both dictionaries must stay in step: a key missing from one shows the bare key to the user, and a
// placeholder missing from one drops a value from the text.
import { describe, expect, test } from 'vitest';
import enUS from './en-US.json';
import esES from './es-ES.json';
import { PLACEHOLDER } from '$lib/i18n/translate';

const dictionaries = { 'en-US': enUS as Record<string, unknown>, 'es-ES': esES as Record<string, unknown> };

function placeholders(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((match) => match[1]).sort();
}

describe('page dictionaries', () => {
  test('hold the same keys in the same order', () => {
    expect(Object.keys(esES)).toEqual(Object.keys(enUS));
  });

  test.each(Object.entries(dictionaries))('%s holds a non-empty text under every key', (_, dictionary) => {
    const notText = Object.entries(dictionary).filter(([, value]) => typeof value !== 'string' || value.trim() === '');
    expect(notText).toEqual([]);
  });

  test('use the same placeholders per key', () => {
    const differing = Object.keys(enUS)
      .filter((key) => key in esES)
      .map((key) => ({
        key,
        en: placeholders((enUS as Record<string, string>)[key]),
        es: placeholders((esES as Record<string, string>)[key])
      }))
      .filter(({ en, es }) => en.join() !== es.join());
    expect(differing).toEqual([]);
  });

  test.each(Object.entries(dictionaries))('%s has no brace that is not a well-formed placeholder', (_, dictionary) => {
    // "{ ms }" or "{ms" would be shown as written instead of being filled in.
    const broken = Object.entries(dictionary).filter(
      ([, value]) => typeof value === 'string' && /[{}]/.test(value.replace(PLACEHOLDER, ''))
    );
    expect(broken).toEqual([]);
  });
});
