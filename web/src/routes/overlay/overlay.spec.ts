import { describe, expect, it, test } from 'vitest';
import type { TimerState } from '$lib/commands';
import {
  breakButtons,
  CLOCK_OUT_GRADIENT,
  DEFAULT_GRADIENT,
  firstUrl,
  isPausedByActivity,
  preloadImage,
  progressPercent,
  MAX_PROGRESS_STEPS,
  progressSteps,
  readOverlayQuery,
  resolveBackground,
  screenPixels,
  stepTowards,
  trendSize,
  type StepTimers,
  type PreloadDeps
} from './overlay';

function timer(overrides: Partial<TimerState> = {}): TimerState {
  return {
    state: 'shortBreak',
    remainingSeconds: 0,
    totalSeconds: 0,
    breaksCompleted: 0,
    isPaused: false,
    pauseReason: null,
    ...overrides
  };
}

describe('the route', () => {
  test.each([
    ['?theme=forest', { preview: false, clockOut: false, theme: 'forest' }],
    ['?preview=1', { preview: true, clockOut: false, theme: null }],
    ['?preview=true&theme=random', { preview: false, clockOut: false, theme: null }],
    ['?type=clockout&theme=clockout', { preview: false, clockOut: true, theme: 'clockout' }],
    ['?type=Clockout&theme=Ocean', { preview: false, clockOut: false, theme: null }],
    // A theme the native side encoded comes back as it was stored.
    ['?theme=a%26type%3Dclockout', { preview: false, clockOut: false, theme: null }],
    ['', { preview: false, clockOut: false, theme: null }]
  ])('%s', (search, expected) => {
    expect(readOverlayQuery(search)).toEqual(expected);
  });
});

describe('the background', () => {
  const settings = (theme: string, customBackgroundPath: string | null = null) => ({ theme, customBackgroundPath });

  test.each([
    ['the query theme wins over the settings', 'ocean', false, settings('desert'), 'url("/backgrounds/ocean.jpg")'],
    ['no query theme: the settings decide', null, false, settings('mountains'), 'url("/backgrounds/mountains.jpg")'],
    ['settings "random" with no query theme: the dark gradient', null, false, settings('random'), DEFAULT_GRADIENT],
    ['"custom" without a picture: the dark gradient', null, false, settings('custom'), DEFAULT_GRADIENT],
    [
      '"custom" with a picture: served from the backgrounds folder',
      'custom',
      false,
      settings('custom', '/home/u/.local/share/org.halcyra.Halcyra/backgrounds/custom.jpg'),
      'url("/__user-background/%2Fhome%2Fu%2F.local%2Fshare%2Forg.halcyra.Halcyra%2Fbackgrounds%2Fcustom.jpg")'
    ],
    ['no settings and no query: forest', null, false, null, 'url("/backgrounds/forest.jpg")'],
    ['the clock-out screen whatever the theme', 'ocean', true, settings('desert'), `url("/backgrounds/clock-out.jpg"), ${CLOCK_OUT_GRADIENT}`],
    ['the clock-out theme', 'clockout', false, settings('forest'), `url("/backgrounds/clock-out.jpg"), ${CLOCK_OUT_GRADIENT}`]
  ])('%s', (_name, queryTheme, clockOut, storedSettings, expected) => {
    expect(resolveBackground(queryTheme, clockOut, storedSettings)).toBe(expected);
  });

  test.each([
    ['a 1920 x 1080 screen: the copy', { width: 1920, height: 1080 }, 'forest', '/backgrounds/forest-1920.jpg'],
    ['a smaller screen: the copy', { width: 1366, height: 768 }, 'ocean', '/backgrounds/ocean-1920.jpg'],
    ['a taller screen would enlarge the copy: the full picture', { width: 1920, height: 1200 }, 'desert', '/backgrounds/desert.jpg'],
    ['a wider screen: the full picture', { width: 2560, height: 1080 }, 'mountains', '/backgrounds/mountains.jpg'],
    ['a size not known: the full picture', { width: 0, height: 0 }, 'forest', '/backgrounds/forest.jpg'],
    ['the clock-out picture has its copy too', { width: 1920, height: 1080 }, 'clockout', '/backgrounds/clock-out-1920.jpg']
  ])('%s', (_name, screenSize, theme, picture) => {
    expect(firstUrl(resolveBackground(theme, false, null, screenSize))).toBe(picture);
  });

  const pictures = import.meta.glob<string>('../../../static/backgrounds/*.jpg', {
    query: '?inline',
    import: 'default',
    eager: true
  });

  // Width and height from the start-of-frame segment of a picture of the backgrounds folder.
  function jpegSize(name: string): { width: number; height: number } {
    const inline = pictures[`../../../static/backgrounds/${name}.jpg`];
    if (inline === undefined) {
      throw new Error(`no picture ${name}.jpg`);
    }
    const bytes = Uint8Array.from(atob(inline.slice(inline.indexOf(',') + 1)), (c) => c.charCodeAt(0));
    const u16 = (at: number) => (bytes[at] << 8) | bytes[at + 1];
    let at = 2;
    while (at + 9 < bytes.length) {
      const marker = bytes[at + 1];
      if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
        return { width: u16(at + 7), height: u16(at + 5) };
      }
      at += 2 + u16(at + 2);
    }
    throw new Error('no frame header');
  }

  test.each(['forest', 'ocean', 'mountains', 'desert', 'clock-out'])(
    'the copy of %s covers a 1920 x 1080 screen without enlarging and keeps the picture\'s shape',
    (name) => {
      const copy = jpegSize(`${name}-1920`);
      const full = jpegSize(name);
      expect(copy.width).toBe(1920);
      expect(copy.height).toBeGreaterThanOrEqual(1080);
      expect(Math.abs(copy.height / copy.width - full.height / full.width)).toBeLessThan(0.001);
    }
  );

  it('measures the screen in device pixels and takes the larger of the window and the screen', () => {
    const view = (innerWidth: number, innerHeight: number, devicePixelRatio: number, width: number, height: number) => ({
      innerWidth,
      innerHeight,
      devicePixelRatio,
      screen: { width, height }
    });
    expect(screenPixels(view(1920, 1080, 1, 1920, 1080))).toEqual({ width: 1920, height: 1080 });
    // A scaled screen of 1920 x 1080 logical pixels has twice as many device pixels: the full picture.
    expect(screenPixels(view(1920, 1080, 2, 1920, 1080))).toEqual({ width: 3840, height: 2160 });
    // A window not laid out yet.
    expect(screenPixels(view(0, 0, 1, 2560, 1440))).toEqual({ width: 2560, height: 1440 });
  });

  it('preloads the first picture of a layered background and nothing for a gradient', () => {
    expect(firstUrl(`url("/backgrounds/clock-out.jpg"), ${CLOCK_OUT_GRADIENT}`)).toBe('/backgrounds/clock-out.jpg');
    expect(firstUrl(DEFAULT_GRADIENT)).toBeNull();
  });
});

describe('the progress bar', () => {
  test.each([
    // bar pixels, break seconds, steps per second
    [552, 60, 10],
    [552, 300, 2],
    [552, 900, 1],
    [1104, 10, MAX_PROGRESS_STEPS],
    [0, 60, MAX_PROGRESS_STEPS],
    [552, 0, MAX_PROGRESS_STEPS]
  ])('a %i-pixel bar over %i s moves in %i steps a second', (pixels, seconds, steps) => {
    expect(progressSteps(pixels, seconds)).toBe(steps);
  });

  function fakeTimers() {
    const running = new Map<number, () => void>();
    let next = 0;
    const timers: StepTimers = {
      setInterval: (run) => {
        running.set(++next, run);
        return next;
      },
      clearInterval: (id) => void running.delete(id as number)
    };
    return { timers, running, tick: () => [...running.values()].forEach((run) => run()) };
  }

  test.each([
    ['four steps', 0, 10, 4, [2.5, 5, 7.5, 10]],
    ['one step: at once', 20, 30, 1, [30]],
    ['no change: at once', 40, 40, 10, [40]],
    ['backwards', 10, 0, 2, [5, 0]]
  ])('%s', (_name, from, to, steps, expected) => {
    const { timers, running, tick } = fakeTimers();
    const seen: number[] = [];
    stepTowards(from, to, steps, 1000, (value) => seen.push(value), timers);
    for (let i = 0; i < steps + 2; i++) {
      tick();
    }
    expect(seen).toEqual(expected);
    expect(running.size).toBe(0);
  });

  it('stops where it is when told', () => {
    const { timers, running, tick } = fakeTimers();
    const seen: number[] = [];
    const stop = stepTowards(0, 10, 5, 1000, (value) => seen.push(value), timers);
    tick();
    stop();
    tick();
    expect(seen).toEqual([2, 4]);
    expect(running.size).toBe(0);
  });
});

describe('the preload', () => {
  function deps(loadsIn: number | null) {
    const events: string[] = [];
    let now = 0;
    const timers: Array<{ at: number; resolve: () => void }> = [];
    const fake: PreloadDeps = {
      loadImage: (url) => {
        events.push(`load ${url}`);
        return loadsIn === null ? new Promise(() => {}) : fake.delay(loadsIn).then(() => void events.push('loaded'));
      },
      nextFrame: () => Promise.resolve().then(() => void events.push('frame')),
      delay: (ms) => new Promise<void>((resolve) => timers.push({ at: now + ms, resolve }))
    };
    return {
      fake,
      events,
      async advance(ms: number) {
        now += ms;
        for (const timer of timers.filter((t) => t.at <= now)) {
          timer.resolve();
        }
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    };
  }

  it('is ready at once for a gradient', async () => {
    const { fake, events } = deps(10);
    await preloadImage(DEFAULT_GRADIENT, fake);
    expect(events).toEqual([]);
  });

  it('waits for the picture and two frames', async () => {
    const { fake, events, advance } = deps(200);
    let ready = false;
    void preloadImage('url("/backgrounds/ocean.jpg")', fake).then(() => (ready = true));
    await advance(100);
    expect(ready).toBe(false);
    await advance(100);
    expect(ready).toBe(true);
    expect(events).toEqual(['load /backgrounds/ocean.jpg', 'loaded', 'frame', 'frame']);
  });

  it('gives up on a picture that does not load within a second', async () => {
    const { fake, advance } = deps(null);
    let ready = false;
    void preloadImage('url("/backgrounds/ocean.jpg")', fake).then(() => (ready = true));
    await advance(999);
    expect(ready).toBe(false);
    await advance(1);
    expect(ready).toBe(true);
  });
});

describe('the break screen', () => {
  test.each([
    ['relaxed', false, ['postpone1', 'postpone5', 'skip'], false],
    ['balanced', false, ['postpone1', 'postpone5'], false],
    ['strict', false, [], true],
    [null, false, [], false],
    ['strict', true, ['closePreview'], false]
  ] as const)('discipline %s, preview %s', (discipline, preview, buttons, badge) => {
    expect(breakButtons(discipline, preview)).toEqual({ buttons, strictBadge: badge });
  });

  it('fills the progress bar by the time gone and leaves it empty without a length', () => {
    expect(progressPercent(timer({ totalSeconds: 300, remainingSeconds: 225 }))).toBe(25);
    expect(progressPercent(timer({ totalSeconds: 0, remainingSeconds: 0 }))).toBe(0);
  });

  test.each([
    [timer({ isPaused: true, pauseReason: 'breakActivity' }), true],
    [timer({ state: 'longBreak', isPaused: true, pauseReason: 'breakActivity' }), true],
    [timer({ isPaused: true, pauseReason: 'manual' }), false],
    [timer({ isPaused: false, pauseReason: 'breakActivity' }), false],
    [timer({ state: 'working', isPaused: true, pauseReason: 'breakActivity' }), false]
  ])('the activity banner for %j', (state, shown) => {
    expect(isPausedByActivity(state)).toBe(shown);
  });

  test.each([
    [600, { width: 350, height: 100 }],
    [799, { width: 350, height: 100 }],
    [800, { width: 400, height: 120 }],
    [1079, { width: 400, height: 120 }],
    [1080, { width: 500, height: 160 }]
  ])('the trend graph at a height of %i', (height, size) => {
    expect(trendSize(height)).toEqual(size);
  });
});
