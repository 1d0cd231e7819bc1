// The pages' usage-analytics client: a small client of our own that posts the same capture body as the
// native side, under the same anonymous id, with the build facts the native side reports. Without a
// project key (the default build) it stays off and sends nothing.

export type Properties = Record<string, unknown>;

export interface AnalyticsSettings {
  key: string;
  host: string;
  dev: boolean;
}

// What the client needs of its page: the native commands, the network and the clock. Tests pass fakes.
export interface AnalyticsPorts {
  invoke: (command: string) => Promise<unknown>;
  post: (url: string, body: string) => Promise<void>;
  now: () => Date;
  randomId: () => string;
  console: Pick<Console, 'info' | 'warn'>;
}

export interface BaseMetadata extends Properties {
  debug_build: boolean;
  environment: string;
  platform: string;
  app_version: string;
  os: string;
  arch: string;
  distribution_channel: string;
}

export const SHELL_PLATFORM = 'halcyra-shell';

// The host without trailing "/" and then "/capture/", as the native side addresses it.
export function captureAddress(host: string): string {
  return `${host.replace(/\/+$/, '')}/capture/`;
}

// Keys in lexicographic order at every level, as the native side writes its maps.
export function sortedJson(value: unknown): string {
  return JSON.stringify(value, (_key, inner: unknown) => {
    if (inner && typeof inner === 'object' && !Array.isArray(inner)) {
      return Object.fromEntries(Object.entries(inner as Properties).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
    }
    return inner;
  });
}

// RFC 3339 in UTC with "+00:00" and a fraction only when it is not zero.
export function rfc3339Utc(time: Date): string {
  const text = time.toISOString();
  const [whole, fraction] = text.slice(0, -1).split('.');
  return `${whole}${fraction && fraction !== '000' ? `.${fraction}` : ''}+00:00`;
}

export class Analytics {
  initialized = false;
  pendingEvents: { event: string; properties: Properties }[] = [];
  baseMetadata: BaseMetadata;
  distinctId: string | null = null;
  private starting: Promise<void> | null = null;

  constructor(
    private readonly settings: AnalyticsSettings,
    private readonly ports: AnalyticsPorts
  ) {
    this.baseMetadata = {
      debug_build: settings.dev,
      environment: settings.dev ? 'debug' : 'release',
      platform: SHELL_PLATFORM,
      app_version: 'unknown',
      os: 'unknown',
      arch: 'unknown',
      distribution_channel: 'unknown'
    };
  }

  get enabled(): boolean {
    return this.settings.key.trim() !== '';
  }

  initAnalytics(): Promise<void> {
    if (!this.enabled) {
      this.ports.console.info('PostHog key not configured, analytics disabled');
      return Promise.resolve();
    }
    this.starting ??= this.start();
    return this.starting;
  }

  trackFrontendEvent(event: string, properties: Properties = {}): void {
    if (!this.enabled) {
      return;
    }
    if (!this.initialized) {
      this.pendingEvents.push({ event, properties });
      return;
    }
    this.send(event, properties);
  }

  private async start(): Promise<void> {
    try {
      const metadata = (await this.ports.invoke('get_analytics_metadata')) as Properties;
      this.baseMetadata = { ...this.baseMetadata, ...metadata };
    } catch (error) {
      this.ports.console.warn('Failed to load analytics base metadata:', error);
    }
    try {
      this.distinctId = String(await this.ports.invoke('get_analytics_id'));
    } catch (error) {
      this.ports.console.warn('Failed to get analytics ID from backend, using PostHog anonymous ID:', error);
      this.distinctId = this.ports.randomId();
    }
    this.initialized = true;
    const queued = this.pendingEvents;
    this.pendingEvents = [];
    for (const { event, properties } of queued) {
      this.send(event, properties);
    }
  }

  private send(event: string, properties: Properties): void {
    const body = sortedJson({
      api_key: this.settings.key.trim(),
      event,
      distinct_id: this.distinctId,
      properties: { ...properties, ...this.baseMetadata },
      timestamp: rfc3339Utc(this.ports.now())
    });
    // A failed event is lost, as on the native side; the page never waits for it.
    this.ports.post(captureAddress(this.settings.host), body).catch(() => {});
  }
}
