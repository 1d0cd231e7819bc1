import { describe, expect, test, vi } from 'vitest';
import { Analytics, captureAddress, rfc3339Utc, type AnalyticsPorts } from './analytics';

function ports(overrides: Partial<AnalyticsPorts> = {}) {
  const posted: { url: string; body: string }[] = [];
  const base: AnalyticsPorts = {
    invoke: vi.fn(async (command: string) =>
      command === 'get_analytics_id'
        ? 'a'.repeat(64)
        : { app_version: '1.0.3', os: 'linux', arch: 'x86_64', platform: 'halcyra-shell', distribution_channel: 'direct' }
    ),
    post: vi.fn(async (url: string, body: string) => {
      posted.push({ url, body });
    }),
    now: () => new Date(Date.UTC(2026, 2, 2, 9, 0, 0, 120)),
    randomId: () => 'anonymous',
    console: { info: vi.fn(), warn: vi.fn() }
  };
  return { ports: { ...base, ...overrides }, posted };
}

const settings = { key: 'phc_key', host: 'https://eu.example.org//', dev: false };

describe('page analytics', () => {
  test('posts the native body with sorted keys, the native id and the native metadata winning', async () => {
    const { ports: p, posted } = ports();
    const analytics = new Analytics(settings, p);
    analytics.trackFrontendEvent('stats_reset', { os: 'mine', section: 'statistics' });
    expect(posted).toHaveLength(0);
    await analytics.initAnalytics();
    expect(posted).toEqual([
      {
        url: 'https://eu.example.org/capture/',
        body:
          '{"api_key":"phc_key","distinct_id":"' +
          'a'.repeat(64) +
          '","event":"stats_reset","properties":{"app_version":"1.0.3","arch":"x86_64","debug_build":false,' +
          '"distribution_channel":"direct","environment":"release","os":"linux","platform":"halcyra-shell",' +
          '"section":"statistics"},"timestamp":"2026-03-02T09:00:00.120+00:00"}'
      }
    ]);
  });

  test('starts once however often it is asked, and queued events keep their order', async () => {
    const { ports: p, posted } = ports();
    const analytics = new Analytics(settings, p);
    analytics.trackFrontendEvent('one');
    const first = analytics.initAnalytics();
    analytics.trackFrontendEvent('two');
    await Promise.all([first, analytics.initAnalytics()]);
    analytics.trackFrontendEvent('three');
    expect(p.invoke).toHaveBeenCalledTimes(2);
    expect(posted.map(({ body }) => JSON.parse(body).event)).toEqual(['one', 'two', 'three']);
  });

  test('failed look-ups keep the defaults and an anonymous id', async () => {
    const { ports: p, posted } = ports({ invoke: vi.fn(async () => Promise.reject(new Error('no bridge'))) });
    const analytics = new Analytics(settings, p);
    await analytics.initAnalytics();
    analytics.trackFrontendEvent('x');
    const body = JSON.parse(posted[0].body);
    expect(body.distinct_id).toBe('anonymous');
    expect(body.properties.os).toBe('unknown');
    expect(p.console.warn).toHaveBeenCalledWith('Failed to load analytics base metadata:', expect.any(Error));
  });

  test('without a key nothing is started or sent', async () => {
    const { ports: p, posted } = ports();
    const analytics = new Analytics({ ...settings, key: '  ' }, p);
    await analytics.initAnalytics();
    analytics.trackFrontendEvent('x');
    expect(p.invoke).not.toHaveBeenCalled();
    expect(posted).toHaveLength(0);
    expect(p.console.info).toHaveBeenCalledWith('PostHog key not configured, analytics disabled');
  });

  test.each([
    ['https://h', 'https://h/capture/'],
    ['https://h///', 'https://h/capture/']
  ])('capture address of %s', (host, address) => {
    expect(captureAddress(host)).toBe(address);
  });

  test('time stamps drop a zero fraction', () => {
    expect(rfc3339Utc(new Date(Date.UTC(2026, 2, 2, 9)))).toBe('2026-03-02T09:00:00+00:00');
  });
});
