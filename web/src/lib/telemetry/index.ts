// The pages' telemetry clients as the page start-up hook uses them: one analytics client and one crash
// reporter per page, configured by the build (blank settings switch them off) and reaching the native
// side through the page bridge.

import { buildSettings } from '$lib/build-settings';
import { invoke } from '$lib/ipc';
import type { PageTelemetry } from '$lib/page-shell/telemetry';
import { Analytics } from './analytics';
import { PageCrashReports } from './crash-reports';

function randomHex(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export const analytics = new Analytics(
  {
    key: buildSettings.analyticsKey,
    // Without a host in the build, the service's own address, as on the native side.
    host: buildSettings.analyticsHost || (import.meta.env.VITE_HALCYRA_ANALYTICS_FALLBACK_HOST ?? '').trim(),
    dev: buildSettings.development
  },
  {
    invoke: (command) => invoke(command),
    post: async (url, body) => {
      // Usage events leave the machine encrypted or not at all.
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

export const crashReports = new PageCrashReports({ invoke, now: () => new Date(), randomId: randomHex });

export const initAnalytics = (): Promise<void> => analytics.initAnalytics();
export const trackFrontendEvent = (event: string, properties: Record<string, unknown> = {}): void =>
  analytics.trackFrontendEvent(event, properties);

export const pageTelemetry: PageTelemetry = { crashReporter: crashReports, initAnalytics };
