// The pages' crash reporter: unexpected errors become crash-report events that are handed, as envelopes,
// to the native crash-report client through the window shell's bridge, which sends them with the native
// side's own reports. Nothing is sent from the page itself.

import type { HandleClientError } from '@sveltejs/kit';
import type { CrashReportOptions, PageCrashReporter } from '$lib/page-shell/telemetry';

export interface CrashReportPorts {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  now: () => Date;
  randomId: () => string; // 32 hex digits
}

export interface StackFrame {
  filename: string;
  lineno?: number;
  colno?: number;
  function?: string;
}

export interface CrashEvent {
  event_id: string;
  timestamp: string;
  platform: 'javascript';
  level: 'error';
  environment: string;
  tags: Record<string, string>;
  exception: { values: { type: string; value: string; stacktrace: { frames: StackFrame[] } }[] };
}

// Frames of a stack text, outermost first. Reads both "at f (file:1:2)" and "f@file:1:2" lines.
export function parseStack(stack: string | undefined): StackFrame[] {
  const frames: StackFrame[] = [];
  for (const line of (stack ?? '').split('\n')) {
    const match = /^\s*(?:at\s+)?(?:(.*?)\s*[@(])?\s*((?:[a-z-]+:\/\/|\/)[^\s()]*?):(\d+):(\d+)\)?\s*$/i.exec(line);
    if (match) {
      frames.push({
        function: match[1] || undefined,
        filename: match[2],
        lineno: Number(match[3]),
        colno: Number(match[4])
      });
    }
  }
  return frames.reverse();
}

// Reports raised by a browser extension's code are none of ours.
export function comesFromExtension(event: CrashEvent): boolean {
  const first = event.exception.values[0];
  return first?.stacktrace.frames.some((frame) => frame.filename.includes('extension://')) ?? false;
}

// The pages' crash reporter behind the page start-up's seam: the start-up decides whether it runs and
// hands it its options; the reporter builds events and passes them to the native client.
export class PageCrashReports implements PageCrashReporter {
  tags: Record<string, string> = {};
  private options: CrashReportOptions | null = null;

  constructor(private readonly ports: CrashReportPorts) {}

  init(options: CrashReportOptions): void {
    this.options = options;
  }

  setTag(name: string, value: string): void {
    this.tags[name] = value;
  }

  event(error: unknown): CrashEvent {
    const failure = error instanceof Error ? error : new Error(String(error));
    return {
      event_id: this.ports.randomId(),
      timestamp: this.ports.now().toISOString(),
      platform: 'javascript',
      level: 'error',
      environment: this.options?.environment ?? 'production',
      tags: { ...this.tags },
      exception: {
        values: [{ type: failure.name, value: failure.message, stacktrace: { frames: parseStack(failure.stack) } }]
      }
    };
  }

  // Reports the error; false when nothing was sent (not started, or filtered out).
  async captureException(error: unknown): Promise<boolean> {
    if (!this.options) {
      return false;
    }
    const event = this.options.beforeSend(this.event(error));
    if (!event || comesFromExtension(event)) {
      return false;
    }
    const payload = JSON.stringify(event);
    const envelope =
      `${JSON.stringify({ event_id: event.event_id, sent_at: event.timestamp })}\n` +
      `${JSON.stringify({ type: 'event', length: new TextEncoder().encode(payload).length })}\n${payload}\n`;
    try {
      await this.ports.invoke('plugin:telemetry|envelope', { envelope });
      return true;
    } catch {
      return false;
    }
  }

  async addBreadcrumb(breadcrumb: { category?: string; message: string; level?: string }): Promise<void> {
    if (!this.options) {
      return;
    }
    await this.ports
      .invoke('plugin:telemetry|breadcrumb', { breadcrumb: { type: 'default', level: 'info', ...breadcrumb } })
      .catch(() => {});
  }

  // The router's handler for unexpected errors: report, then let the router show its error state.
  handleError: HandleClientError = ({ error }) => {
    void this.captureException(error);
  };
}
