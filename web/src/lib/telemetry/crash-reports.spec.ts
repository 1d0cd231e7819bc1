import { describe, expect, test, vi } from 'vitest';
import type { BuildSettings } from '$lib/build-settings';
import { crashReportOptions } from '$lib/page-shell/telemetry';
import { PageCrashReports, comesFromExtension, parseStack } from './crash-reports';

function reporter() {
  const invoke = vi.fn(async (_command: string, _args?: Record<string, unknown>): Promise<unknown> => null);
  const reports = new PageCrashReports({ invoke, now: () => new Date(Date.UTC(2026, 2, 2, 9)), randomId: () => '0'.repeat(32) });
  return { reports, invoke };
}

const settings: BuildSettings = { crashReportDsn: 'https://k@h/1', analyticsKey: '', analyticsHost: '', development: false };

describe('page crash reports', () => {
  test('an error goes to the native client as an envelope with the tags', async () => {
    const { reports, invoke } = reporter();
    reports.init(crashReportOptions(settings));
    reports.setTag('distribution_channel', 'direct');
    const error = new Error('boom');
    error.stack = 'Error: boom\n    at load (halcyra://localhost/_app/x.js:10:5)\n    at halcyra://localhost/_app/y.js:2:1';
    expect(await reports.captureException(error)).toBe(true);
    const [command, args] = invoke.mock.calls[0];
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

  test('nothing is sent before the start-up has started the reporter', async () => {
    const { reports, invoke } = reporter();
    expect(await reports.captureException(new Error('x'))).toBe(false);
    await reports.addBreadcrumb({ message: 'm' });
    expect(invoke).not.toHaveBeenCalled();
  });

  test('a report from a browser extension is dropped', async () => {
    const { reports, invoke } = reporter();
    reports.init(crashReportOptions(settings));
    const error = new Error('theirs');
    error.stack = 'f@moz-extension://abc/content.js:1:1';
    expect(comesFromExtension(reports.event(error))).toBe(true);
    expect(await reports.captureException(error)).toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  test('breadcrumbs go to the native client', async () => {
    const { reports, invoke } = reporter();
    reports.init(crashReportOptions(settings));
    await reports.addBreadcrumb({ category: 'ui', message: 'clicked' });
    expect(invoke).toHaveBeenCalledWith('plugin:telemetry|breadcrumb', {
      breadcrumb: { type: 'default', level: 'info', category: 'ui', message: 'clicked' }
    });
  });

  test.each([
    ['at f (halcyra://localhost/a.js:3:4)', { function: 'f', filename: 'halcyra://localhost/a.js', lineno: 3, colno: 4 }],
    ['g@halcyra://localhost/b.js:5:6', { function: 'g', filename: 'halcyra://localhost/b.js', lineno: 5, colno: 6 }],
    ['not a frame', undefined]
  ])('stack line %s', (line, frame) => {
    expect(parseStack(line)[0]).toEqual(frame);
  });
});
