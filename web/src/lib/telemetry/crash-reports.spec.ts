import { describe, expect, test, vi } from 'vitest';
import { PageCrashReports, comesFromExtension, parseStack, type CrashReportPorts } from './crash-reports';

function ports(invoke: CrashReportPorts['invoke']) {
  return {
    invoke: vi.fn(invoke),
    now: () => new Date(Date.UTC(2026, 2, 2, 9)),
    randomId: () => '0'.repeat(32),
    console: { info: vi.fn(), warn: vi.fn() }
  };
}

const metadata = async (command: string) => (command === 'get_analytics_metadata' ? { distribution_channel: 'direct' } : null);

describe('page crash reports', () => {
  test('an error goes to the native client as an envelope with the channel tag', async () => {
    const p = ports(metadata);
    const reports = new PageCrashReports({ dsn: 'https://k@h/1', dev: false }, true, p);
    await reports.init();
    const error = new Error('boom');
    error.stack = 'Error: boom\n    at load (halcyra://localhost/_app/x.js:10:5)\n    at halcyra://localhost/_app/y.js:2:1';
    expect(await reports.captureException(error)).toBe(true);
    const [command, args] = p.invoke.mock.calls[1];
    expect(command).toBe('plugin:telemetry|envelope');
    const [header, itemHeader, payload] = String((args as { envelope: string }).envelope).split('\n');
    const event = JSON.parse(payload);
    expect(JSON.parse(header).event_id).toBe(event.event_id);
    expect(JSON.parse(itemHeader)).toEqual({ type: 'event', length: payload.length });
    expect(event.tags).toEqual({ distribution_channel: 'direct' });
    expect(event.environment).toBe('production');
    expect(event.exception.values[0].stacktrace.frames.map((f: { filename: string }) => f.filename)).toEqual([
      'halcyra://localhost/_app/y.js',
      'halcyra://localhost/_app/x.js'
    ]);
  });

  test('a failed metadata call tags the channel as unknown', async () => {
    const p = ports(async () => Promise.reject(new Error('no')));
    const reports = new PageCrashReports({ dsn: 'https://k@h/1', dev: true }, true, p);
    await reports.init();
    expect(reports.tags.distribution_channel).toBe('unknown');
    expect(p.console.warn).toHaveBeenCalledWith('Failed to set Sentry distribution_channel tag:', expect.any(Error));
  });

  test('outside the program or without a DSN nothing is sent', async () => {
    for (const [dsn, inApp] of [
      ['https://k@h/1', false],
      ['', true]
    ] as const) {
      const p = ports(metadata);
      const reports = new PageCrashReports({ dsn, dev: false }, inApp, p);
      await reports.init();
      expect(await reports.captureException(new Error('x'))).toBe(false);
      expect(p.invoke).not.toHaveBeenCalled();
    }
  });

  test('a report from a browser extension is dropped', async () => {
    const p = ports(metadata);
    const reports = new PageCrashReports({ dsn: 'https://k@h/1', dev: false }, true, p);
    const error = new Error('theirs');
    error.stack = 'f@moz-extension://abc/content.js:1:1';
    expect(comesFromExtension(reports.event(error))).toBe(true);
    expect(await reports.captureException(error)).toBe(false);
  });

  test.each([
    ['at f (halcyra://localhost/a.js:3:4)', { function: 'f', filename: 'halcyra://localhost/a.js', lineno: 3, colno: 4 }],
    ['g@halcyra://localhost/b.js:5:6', { function: 'g', filename: 'halcyra://localhost/b.js', lineno: 5, colno: 6 }],
    ['not a frame', undefined]
  ])('stack line %s', (line, frame) => {
    expect(parseStack(line)[0]).toEqual(frame);
  });
});
