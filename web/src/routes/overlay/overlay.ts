// The break page's logic apart from its components: the query of its route, the background it draws,
// the buttons the break discipline allows, the trend graph's size, the show hook the native side calls
// and the picture preload that holds the window back until the background has painted.

import type { AppSettings, BreakDiscipline, TimerState } from '$lib/commands';

/** The pictures of the embedded pages, by theme. */
export const BUILT_IN_THEMES = ['forest', 'ocean', 'mountains', 'desert'] as const;
const QUERY_THEMES = new Set<string>([...BUILT_IN_THEMES, 'clockout', 'custom']);

export const DEFAULT_GRADIENT = 'linear-gradient(135deg, #0F2027 0%, #203A43 50%, #2C5364 100%)';
export const CLOCK_OUT_GRADIENT =
  'linear-gradient(135deg, #ff6b35 0%, #f7931e 25%, #ff4757 50%, #c44569 75%, #574b90 100%)';

export interface OverlayQuery {
  preview: boolean;
  clockOut: boolean;
  /** A theme the query may name; anything else (also "random") is left to the settings. */
  theme: string | null;
}

export function readOverlayQuery(search: string): OverlayQuery {
  const params = new URLSearchParams(search);
  return {
    preview: params.get('preview') === '1',
    clockOut: params.get('type') === 'clockout',
    theme: getThemeFromUrl(params)
  };
}

export function getThemeFromUrl(params: URLSearchParams): string | null {
  const theme = params.get('theme');
  return theme !== null && QUERY_THEMES.has(theme) ? theme : null;
}

/** Where the window shell serves the picture the user imported (only from the backgrounds folder). */
export function userBackgroundUrl(path: string): string {
  return `/__user-background/${encodeURIComponent(path)}`;
}

/** The CSS background-image of the page. */
export function resolveBackground(
  queryTheme: string | null,
  clockOut: boolean,
  settings: Pick<AppSettings, 'theme' | 'customBackgroundPath'> | null
): string {
  const theme = queryTheme ?? settings?.theme ?? 'forest';
  if (theme === 'clockout' || clockOut) {
    return `url("/backgrounds/clock-out.jpg"), ${CLOCK_OUT_GRADIENT}`;
  }
  if (theme === 'custom' && settings?.customBackgroundPath) {
    return `url("${userBackgroundUrl(settings.customBackgroundPath)}")`;
  }
  if ((BUILT_IN_THEMES as readonly string[]).includes(theme)) {
    return `url("/backgrounds/${theme}.jpg")`;
  }
  return DEFAULT_GRADIENT;
}

/** The first picture of a background, or null for a gradient alone. */
export function firstUrl(background: string): string | null {
  const match = /url\(\s*(['"]?)(.*?)\1\s*\)/.exec(background);
  return match ? match[2] : null;
}

/** How full the progress bar is, in per cent. */
export function progressPercent(state: TimerState): number {
  if (state.totalSeconds <= 0) {
    return 0;
  }
  return ((state.totalSeconds - state.remainingSeconds) / state.totalSeconds) * 100;
}

/** The break is held because the user keeps working. */
export function isPausedByActivity(state: TimerState): boolean {
  return (
    (state.state === 'shortBreak' || state.state === 'longBreak') &&
    state.isPaused &&
    state.pauseReason === 'breakActivity'
  );
}

export type BreakAction = 'postpone1' | 'postpone5' | 'skip' | 'closePreview';

/** The buttons under the break, and whether the strict badge stands in their place. */
export function breakButtons(
  discipline: BreakDiscipline | null,
  preview: boolean
): { buttons: BreakAction[]; strictBadge: boolean } {
  if (preview) {
    return { buttons: ['closePreview'], strictBadge: false };
  }
  switch (discipline) {
    case 'relaxed':
      return { buttons: ['postpone1', 'postpone5', 'skip'], strictBadge: false };
    case 'balanced':
      return { buttons: ['postpone1', 'postpone5'], strictBadge: false };
    case 'strict':
      return { buttons: [], strictBadge: true };
    default:
      return { buttons: [], strictBadge: false };
  }
}

/** The trend graph's size for the window's height as the page first saw it. */
export function trendSize(viewportHeight: number): { width: number; height: number } {
  if (viewportHeight < 800) {
    return { width: 350, height: 100 };
  }
  if (viewportHeight < 1080) {
    return { width: 400, height: 120 };
  }
  return { width: 500, height: 160 };
}

export interface PreloadDeps {
  /** Loads a picture; resolves when it has loaded or failed. */
  loadImage(url: string): Promise<void>;
  /** Resolves after the next animation frame. */
  nextFrame(): Promise<void>;
  /** Resolves after a time. */
  delay(ms: number): Promise<void>;
}

export const PRELOAD_LIMIT_MS = 1000;

/**
 * Ready when the background's picture has loaded (or failed) and two frames have passed, or after the
 * limit, whichever comes first; at once for a gradient alone.
 */
export async function preloadImage(background: string, deps: PreloadDeps): Promise<void> {
  const url = firstUrl(background);
  if (url === null) {
    return;
  }
  const loaded = deps.loadImage(url).then(async () => {
    await deps.nextFrame();
    await deps.nextFrame();
  });
  await Promise.race([loaded, deps.delay(PRELOAD_LIMIT_MS)]);
}

/** The browser's own ways of waiting. */
export const browserPreloadDeps: PreloadDeps = {
  loadImage: (url) =>
    new Promise<void>((resolve) => {
      const image = new Image();
      image.onload = () => resolve();
      image.onerror = () => resolve();
      image.src = url;
    }),
  nextFrame: () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())),
  delay: (ms) => new Promise<void>((resolve) => setTimeout(resolve, ms))
};
