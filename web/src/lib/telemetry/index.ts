// The pages' telemetry clients as the page start-up hook uses them: one analytics client and one crash
// reporter per page, configured by the build (blank settings switch them off) and reaching the native
// side through the window shell's page interface.

import { Analytics } from './analytics';
import { PageCrashReports } from './crash-reports';

interface ShellCore {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
}

function shellCore(): ShellCore | undefined {
  return (globalThis as { __HALCYRA_SHELL__?: { core?: ShellCore } }).__HALCYRA_SHELL__?.core;
}

// A page runs inside the program when the window shell's page interface is on its window object.
export function runsInsideTheProgram(): boolean {
  return shellCore() !== undefined;
}

function invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  const core = shellCore();
  return core ? core.invoke(command, args) : Promise.reject(new Error('not running inside Halcyra'));
}

function randomHex(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const env = import.meta.env;
const dev = Boolean(env.DEV);

export const analytics = new Analytics(
  {
    key: String(env.VITE_HALCYRA_POSTHOG_KEY ?? ''),
    host: String(env.VITE_HALCYRA_POSTHOG_HOST || env.VITE_HALCYRA_POSTHOG_FALLBACK_HOST || ''),
    dev
  },
  {
    invoke: (command) => invoke(command),
    post: async (url, body) => {
      if (!url.startsWith('https://')) {
        throw new Error('only https addresses are allowed');
      }
      await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
    },
    now: () => new Date(),
    randomId: () => crypto.randomUUID(),
    console
  }
);

export const crashReports = new PageCrashReports(
  { dsn: String(env.VITE_HALCYRA_CRASH_REPORT_DSN ?? ''), dev },
  runsInsideTheProgram(),
  { invoke, now: () => new Date(), randomId: randomHex, console }
);

export const initAnalytics = (): Promise<void> => analytics.initAnalytics();
export const trackFrontendEvent = (event: string, properties: Record<string, unknown> = {}): void =>
  analytics.trackFrontendEvent(event, properties);
