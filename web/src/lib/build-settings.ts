// Settings of the page build, fixed when the pages are built. The native build passes them through
// Vite's environment from the same CMake cache variables that hold the native side's keys; all are
// blank by default, which switches the matching client off.

export interface BuildSettings {
  crashReportDsn: string;
  analyticsKey: string;
  analyticsHost: string;
  development: boolean;
}

export const buildSettings: BuildSettings = {
  crashReportDsn: (import.meta.env.VITE_HALCYRA_CRASH_REPORT_DSN ?? '').trim(),
  analyticsKey: (import.meta.env.VITE_HALCYRA_ANALYTICS_KEY ?? '').trim(),
  analyticsHost: (import.meta.env.VITE_HALCYRA_ANALYTICS_HOST ?? '').trim(),
  development: import.meta.env.DEV
};
