// The shared layout's part in update checks: on a main route it loads the update status and, when the
// updater is on, starts the periodic checks of the update module.

import { get, type Readable } from 'svelte/store';
import { isMainRoute } from './main-routes';

/** What the layout needs of the update module. */
export interface UpdateChecks {
  loadUpdateStatusFromBackend(): Promise<unknown>;
  updaterEnabled: Readable<boolean>;
  /** Starts the checks; the answer stops them. */
  startPeriodicUpdateChecks(): () => void;
}

/**
 * Starts the checks for a layout mounted on `pathname`. The answer stops whatever was started; calling it
 * before the status has loaded keeps the checks from starting at all.
 */
export function startUpdateChecks(
  pathname: string,
  checks: UpdateChecks | null,
  log: Pick<Console, 'error'> = console
): () => void {
  if (!checks || !isMainRoute(pathname)) {
    return () => {};
  }
  let stopped = false;
  let stop: (() => void) | null = null;
  checks
    .loadUpdateStatusFromBackend()
    .then(() => {
      if (!stopped && get(checks.updaterEnabled)) {
        stop = checks.startPeriodicUpdateChecks();
      }
    })
    .catch((error: unknown) => log.error('Failed to start update checks:', error));
  return () => {
    stopped = true;
    stop?.();
    stop = null;
  };
}
