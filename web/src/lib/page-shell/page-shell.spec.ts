import { afterEach, describe, expect, test, vi } from 'vitest';
import { writable } from 'svelte/store';
import type { BuildSettings } from '$lib/build-settings';
import type { AnalyticsMetadata } from '$lib/commands/types';
import { isMainRoute } from './main-routes';
import { startUpdateChecks, type UpdateChecks } from './update-checks';
import {
  crashReportOptions,
  isBrowserExtensionReport,
  startPageTelemetry,
  type PageCrashReporter
} from './telemetry';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => vi.restoreAllMocks());

describe('main routes', () => {
  test.each([
    ['/', true],
    ['/settings', true],
    ['/overlay', false],
    ['/overlay-preview', false],
    ['/posture', false],
    ['/prebreak', false],
    ['/cursor-badge', false],
    ['/onboarding', false],
    ['/light-break', false],
    ['/mini-panel', false]
  ])('%s: %s', (pathname, main) => {
    expect(isMainRoute(pathname)).toBe(main);
  });
});

describe('update checks of the layout', () => {
  function fakeChecks(enabled: boolean, load: () => Promise<void> = async () => {}) {
    const stop = vi.fn();
    const checks: UpdateChecks = {
      loadUpdateStatusFromBackend: vi.fn(load),
      updaterEnabled: writable(enabled),
      startPeriodicUpdateChecks: vi.fn(() => stop)
    };
    return { checks, stop };
  }

  test('the settings window starts them once and stops them when the layout goes', async () => {
    const { checks, stop } = fakeChecks(true);
    const destroy = startUpdateChecks('/settings', checks);
    await flush();
    expect(checks.startPeriodicUpdateChecks).toHaveBeenCalledTimes(1);
    destroy();
    expect(stop).toHaveBeenCalledTimes(1);
  });

  test.each(['/mini-panel', '/overlay', '/onboarding'])('%s never loads or starts anything', async (pathname) => {
    const { checks } = fakeChecks(true);
    startUpdateChecks(pathname, checks);
    await flush();
    expect(checks.loadUpdateStatusFromBackend).not.toHaveBeenCalled();
    expect(checks.startPeriodicUpdateChecks).not.toHaveBeenCalled();
  });

  test('a disabled updater is not checked', async () => {
    const { checks } = fakeChecks(false);
    startUpdateChecks('/settings', checks);
    await flush();
    expect(checks.startPeriodicUpdateChecks).not.toHaveBeenCalled();
  });

  test('a failed status load is logged and leaves the checks unstarted', async () => {
    const { checks } = fakeChecks(true, async () => {
      throw 'no state';
    });
    const log = { error: vi.fn() };
    startUpdateChecks('/', checks, log);
    await flush();
    expect(checks.startPeriodicUpdateChecks).not.toHaveBeenCalled();
    expect(log.error).toHaveBeenCalledWith('Failed to start update checks:', 'no state');
  });

  test('a layout destroyed before the status arrives starts nothing', async () => {
    let finish: () => void = () => {};
    const { checks } = fakeChecks(true, () => new Promise<void>((resolve) => (finish = resolve)));
    const destroy = startUpdateChecks('/settings', checks);
    destroy();
    finish();
    await flush();
    expect(checks.startPeriodicUpdateChecks).not.toHaveBeenCalled();
  });
});

describe('page telemetry', () => {
  const configured: BuildSettings = { crashReportDsn: 'https://k@crash.example/1', analyticsKey: 'k', analyticsHost: 'h', development: false };
  const blank: BuildSettings = { crashReportDsn: '', analyticsKey: '', analyticsHost: '', development: false };
  const metadata: AnalyticsMetadata = { app_version: '1.0.3', os: 'linux', arch: 'x86_64', platform: 'halcyra-shell', distribution_channel: 'direct' };

  function fakeReporter() {
    const handleError = vi.fn();
    const reporter: PageCrashReporter = { init: vi.fn(), setTag: vi.fn(), handleError };
    return reporter;
  }

  test('an ordinary browser starts neither client', async () => {
    const reporter = fakeReporter();
    const initAnalytics = vi.fn(async () => {});
    const handler = startPageTelemetry(configured, false, { crashReporter: reporter, initAnalytics }, async () => metadata);
    await flush();
    expect(reporter.init).not.toHaveBeenCalled();
    expect(initAnalytics).not.toHaveBeenCalled();
    expect(handler).not.toBe(reporter.handleError);
  });

  test('inside the program both start, the channel becomes a tag and router errors go to the reporter', async () => {
    const reporter = fakeReporter();
    const initAnalytics = vi.fn(async () => {});
    const handler = startPageTelemetry(configured, true, { crashReporter: reporter, initAnalytics }, async () => metadata);
    await flush();
    expect(reporter.init).toHaveBeenCalledWith(expect.objectContaining({ dsn: configured.crashReportDsn, environment: 'production' }));
    expect(reporter.setTag).toHaveBeenCalledWith('distribution_channel', 'direct');
    expect(initAnalytics).toHaveBeenCalledTimes(1);
    expect(handler).toBe(reporter.handleError);
  });

  test('without a DSN the crash client stays off and says so', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const reporter = fakeReporter();
    startPageTelemetry(blank, true, { crashReporter: reporter, initAnalytics: null });
    expect(reporter.init).not.toHaveBeenCalled();
    expect(info).toHaveBeenCalledWith('Sentry DSN not configured, error tracking disabled');
  });

  test('a failing metadata call tags the channel "unknown"', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const reporter = fakeReporter();
    startPageTelemetry(configured, true, { crashReporter: reporter, initAnalytics: null }, async () => {
      throw 'Command get_analytics_metadata not found';
    });
    await flush();
    expect(reporter.setTag).toHaveBeenCalledWith('distribution_channel', 'unknown');
    expect(warn).toHaveBeenCalledWith('Failed to set Sentry distribution_channel tag:', 'Command get_analytics_metadata not found');
  });

  test('a failing analytics start is a warning only', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    startPageTelemetry(configured, true, { crashReporter: null, initAnalytics: async () => { throw 'offline'; } });
    await flush();
    expect(warn).toHaveBeenCalledWith('Failed to initialize analytics:', 'offline');
  });

  test.each([
    [true, 1.0, 'development'],
    [false, 0.2, 'production']
  ])('development %s: trace rate %d, environment %s', (development, rate, environment) => {
    const options = crashReportOptions({ ...configured, development });
    expect(options).toMatchObject({
      tracesSampleRate: rate,
      environment,
      replaysSessionSampleRate: 0.1,
      replaysOnErrorSampleRate: 1.0,
      replay: { maskAllText: true, blockAllMedia: true },
      sendDefaultPii: false
    });
  });

  test('reports from browser-extension code are dropped before they leave the page', () => {
    const fromExtension = { exception: { values: [{ stacktrace: { frames: [{ filename: 'halcyra://localhost/_app/a.js' }, { filename: 'chrome-extension://abc/x.js' }] } }] } };
    const ours = { exception: { values: [{ stacktrace: { frames: [{ filename: 'halcyra://localhost/_app/a.js' }] } }] } };
    const options = crashReportOptions(configured);
    expect(isBrowserExtensionReport(fromExtension)).toBe(true);
    expect(options.beforeSend(fromExtension)).toBeNull();
    expect(options.beforeSend(ours)).toBe(ours);
    expect(options.beforeSend({})).toEqual({});
  });
});
