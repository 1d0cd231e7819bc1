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

/** A screen's size in device pixels. */
export interface ScreenPixels {
  width: number;
  height: number;
}

/**
 * Every built-in picture also comes as a copy 1920 pixels wide and at least 1080 high ("-1920"). On a
 * screen no larger than that the copy covers it without being enlarged, so it looks the same as the
 * full picture scaled down, and it costs a quarter (the clock-out picture a fifteenth) of the memory
 * once decoded, and far less work each time a part of the window is painted again. Larger screens,
 * or a size not known, get the full picture.
 */
export const SCREEN_COPY = { width: 1920, height: 1080 } as const;

function pictureName(name: string, screen: ScreenPixels | null): string {
  const fits =
    screen !== null &&
    screen.width > 0 &&
    screen.height > 0 &&
    screen.width <= SCREEN_COPY.width &&
    screen.height <= SCREEN_COPY.height;
  return fits ? `/backgrounds/${name}-${SCREEN_COPY.width}.jpg` : `/backgrounds/${name}.jpg`;
}

/** The CSS background-image of the page, for a window on a screen of `screen` device pixels. */
export function resolveBackground(
  queryTheme: string | null,
  clockOut: boolean,
  settings: Pick<AppSettings, 'theme' | 'customBackgroundPath'> | null,
  screen: ScreenPixels | null = null
): string {
  const theme = queryTheme ?? settings?.theme ?? 'forest';
  if (theme === 'clockout' || clockOut) {
    return `url("${pictureName('clock-out', screen)}"), ${CLOCK_OUT_GRADIENT}`;
  }
  if (theme === 'custom' && settings?.customBackgroundPath) {
    return `url("${userBackgroundUrl(settings.customBackgroundPath)}")`;
  }
  if ((BUILT_IN_THEMES as readonly string[]).includes(theme)) {
    return `url("${pictureName(theme, screen)}")`;
  }
  return DEFAULT_GRADIENT;
}

/**
 * The window's screen in device pixels: the larger of the window's inner size and the screen's size
 * (a window not yet shown may not know its size), so that a doubt picks the full picture.
 */
export function screenPixels(view: {
  innerWidth: number;
  innerHeight: number;
  devicePixelRatio: number;
  screen: { width: number; height: number };
}): ScreenPixels {
  const ratio = view.devicePixelRatio > 0 ? view.devicePixelRatio : 1;
  return {
    width: Math.ceil(Math.max(view.innerWidth, view.screen.width) * ratio),
    height: Math.ceil(Math.max(view.innerHeight, view.screen.height) * ratio)
  };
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

/** The most steps the bar's one-second move is painted in. */
export const MAX_PROGRESS_STEPS = 30;

/**
 * The steps in which the bar's one-second move is painted: one per device pixel the fill grows in a
 * second (`barPixels` / `totalSeconds`), at least one and at most `MAX_PROGRESS_STEPS`; the most while
 * the bar's width is not known yet.
 */
export function progressSteps(barPixels: number, totalSeconds: number): number {
  if (!(barPixels > 0) || !(totalSeconds > 0)) {
    return MAX_PROGRESS_STEPS;
  }
  return Math.min(MAX_PROGRESS_STEPS, Math.max(1, Math.ceil(barPixels / totalSeconds)));
}

export interface StepTimers {
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

const browserTimers: StepTimers = {
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>)
};

/**
 * Moves a value linearly from `from` to `to` over `durationMs` in `steps` equal steps through `set`: the
 * first at once, then one every `durationMs` / `steps`, the last one landing on `to`. A CSS transition
 * does the same move but has the page drawn at the frame rate for as long as it runs, which for a bar
 * that moves every second is all the time. Answers a function that stops the move where it is.
 */
export function stepTowards(
  from: number,
  to: number,
  steps: number,
  durationMs: number,
  set: (value: number) => void,
  timers: StepTimers = browserTimers
): () => void {
  const count = Math.max(1, Math.floor(steps));
  if (from === to || count === 1) {
    set(to);
    return () => {};
  }
  let done = 1;
  set(from + ((to - from) * done) / count);
  let id: unknown = timers.setInterval(() => {
    done += 1;
    set(done >= count ? to : from + ((to - from) * done) / count);
    if (done >= count) {
      timers.clearInterval(id);
      id = null;
    }
  }, durationMs / count);
  return () => {
    if (id !== null) {
      timers.clearInterval(id);
      id = null;
    }
  };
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
