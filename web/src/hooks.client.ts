// Runs once when a page's scripts load, before it renders: crash reports and usage analytics for this
// page, and the router's handler for unexpected errors.

import { buildSettings } from '$lib/build-settings';
import { isInsideApp } from '$lib/ipc';
import { startPageTelemetry } from '$lib/page-shell/telemetry';
import { pageTelemetry } from '$lib/telemetry';

export const handleError = startPageTelemetry(buildSettings, isInsideApp(), pageTelemetry);
