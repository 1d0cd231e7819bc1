// The page start-up's part in crash reports and usage analytics. The clients themselves belong to the
// telemetry code; this decides whether they start and with what.

import type { HandleClientError } from '@sveltejs/kit';
import { getAnalyticsMetadata } from '$lib/commands';
import type { AnalyticsMetadata } from '$lib/commands/types';
import type { BuildSettings } from '$lib/build-settings';

/** One frame of a report's stack, as far as the filter reads it. */
type ReportFrame = { filename?: string };
/** A crash report, as far as the filter reads it. */
export type CrashReport = { exception?: { values?: { stacktrace?: { frames?: ReportFrame[] } }[] } };

export interface CrashReportOptions {
  dsn: string;
  tracesSampleRate: number;
  replaysSessionSampleRate: number;
  replaysOnErrorSampleRate: number;
  replay: { maskAllText: boolean; blockAllMedia: boolean };
  browserTracing: boolean;
  environment: 'development' | 'production';
  sendDefaultPii: boolean;
  /** Answers null for a report that must not leave the page. */
  beforeSend<T extends CrashReport>(report: T): T | null;
}

/**
 * The pages' crash-report client. It hands reports and breadcrumbs to the native crash-report client
 * through the window shell's bridge rather than sending them itself.
 */
export interface PageCrashReporter {
  init(options: CrashReportOptions): void;
  setTag(name: string, value: string): void;
  /** Reports an unexpected error of the router and lets it show its error state. */
  handleError: HandleClientError;
}

export interface PageTelemetry {
  crashReporter: PageCrashReporter | null;
  initAnalytics: (() => Promise<void>) | null;
}

/** Reports raised by code of a browser extension say nothing about our pages. */
export function isBrowserExtensionReport(report: CrashReport): boolean {
  const frames = report.exception?.values?.[0]?.stacktrace?.frames ?? [];
  return frames.some((frame) => (frame.filename ?? '').includes('extension://'));
}

export function crashReportOptions(settings: BuildSettings): CrashReportOptions {
  return {
    dsn: settings.crashReportDsn,
    tracesSampleRate: settings.development ? 1.0 : 0.2,
    replaysSessionSampleRate: 0.1,
    replaysOnErrorSampleRate: 1.0,
    replay: { maskAllText: true, blockAllMedia: true },
    browserTracing: true,
    environment: settings.development ? 'development' : 'production',
    sendDefaultPii: false,
    beforeSend: (report) => (isBrowserExtensionReport(report) ? null : report)
  };
}

const logUnexpectedError: HandleClientError = ({ error }) => {
  console.error(error);
};

/** Starts the clients a page may run; answers the router's handler for unexpected errors. */
export function startPageTelemetry(
  settings: BuildSettings,
  insideApp: boolean,
  telemetry: PageTelemetry,
  metadata: () => Promise<AnalyticsMetadata> = getAnalyticsMetadata
): HandleClientError {
  let handleError = logUnexpectedError;
  if (settings.crashReportDsn === '') {
    console.info('Sentry DSN not configured, error tracking disabled');
  } else if (insideApp && telemetry.crashReporter) {
    const reporter = telemetry.crashReporter;
    reporter.init(crashReportOptions(settings));
    handleError = reporter.handleError;
    metadata().then(
      (answer) => reporter.setTag('distribution_channel', answer.distribution_channel),
      (error: unknown) => {
        console.warn('Failed to set Sentry distribution_channel tag:', error);
        reporter.setTag('distribution_channel', 'unknown');
      }
    );
  }
  if (insideApp && telemetry.initAnalytics) {
    telemetry.initAnalytics().catch((error: unknown) => console.warn('Failed to initialize analytics:', error));
  }
  return handleError;
}
