// Runs once when a page's scripts load, before it renders: crash reports and usage analytics for this
// page, and the router's handler for unexpected errors.

import { buildSettings } from '$lib/build-settings';
import { isInsideApp } from '$lib/ipc';
import { startPageTelemetry, type PageTelemetry } from '$lib/page-shell/telemetry';

// FIXME: the pages' crash-report and analytics clients plug in here once they exist; until then the
// page runs without both.
const telemetry: PageTelemetry = { crashReporter: null, initAnalytics: null };

export const handleError = startPageTelemetry(buildSettings, isInsideApp(), telemetry);
