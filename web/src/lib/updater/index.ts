// The pages' update module: what is known about an available update, the checks of the update endpoint
// (once 5 seconds after the settings page loads, then daily), their reports to the native side, and the
// download and installation followed by a relaunch of the program.
//
// On Linux the checks and the installation go through the native commands "check_update_with_logging"
// and "download_and_install_update_with_logging"; elsewhere through the window shell's updater interface.
// Release notes and versions come from the network: the pages show them only through escaped text.

import { get, writable } from 'svelte/store';
import { getPlatformFlags, getUpdateStatus } from '$lib/commands';
import { invoke, listen, type UnlistenFn } from '$lib/ipc';
import type {
  DownloadProgress,
  PageUpdate,
  PageUpdater,
  UpdateCheckResponse,
  UpdateDownloadProgress,
  UpdateInfo,
  UpdateInstallResult
} from './types';

export type * from './types';

export const FIRST_CHECK_DELAY_MS = 5000;
export const CHECK_INTERVAL_MS = 24 * 60 * 60 * 1000;
// The daily tick comes a little less than a day after the check that the first timer made (that check
// completes after the interval started), so a check younger than a day less this margin counts as today's.
// Without it every other tick would be skipped and the checks would run every two days.
export const RECHECK_MARGIN_MS = 60 * 60 * 1000;

const NOT_AVAILABLE: UpdateInfo = { available: false };

/** The last known result. */
export const updateAvailable = writable<UpdateInfo>(NOT_AVAILABLE);
/** The "enabled" of the last status read; checks and installs do nothing while it is false. */
export const updaterEnabled = writable(true);
export const updateChecking = writable(false);
export const updateInstalling = writable(false);

/**
 * How the last check of the update endpoint ended: none yet, answered (an update or none), or failed (no
 * answer: no network, an unreachable or refusing server, an answer that is not a valid manifest). Only an
 * answered check may say that the program is up to date.
 */
export type UpdateCheckOutcome = 'none' | 'answered' | 'failed';
export const lastCheckOutcome = writable<UpdateCheckOutcome>('none');

/** When the last check that reached the update endpoint completed (ms since the epoch). */
let lastCheckTime: number | null = null;
let nativeUpdater: Promise<boolean> | null = null;
let pageUpdaterReplacement: PageUpdater | null = null;

/** Tests: start from the module's initial state. */
export function resetUpdaterState(): void {
  updateAvailable.set(NOT_AVAILABLE);
  updaterEnabled.set(true);
  updateChecking.set(false);
  updateInstalling.set(false);
  lastCheckOutcome.set('none');
  lastCheckTime = null;
  nativeUpdater = null;
}

/** Tests: answers the window shell's updater interface with `fake` until called again with null. */
export function setPageUpdater(fake: PageUpdater | null): void {
  pageUpdaterReplacement = fake;
}

function pageUpdater(): PageUpdater {
  const shell =
    typeof window === 'undefined'
      ? undefined
      : (window as unknown as { __HALCYRA_SHELL__?: { updater?: PageUpdater } }).__HALCYRA_SHELL__;
  const updater = pageUpdaterReplacement ?? shell?.updater;
  if (!updater) {
    throw new Error('The updater interface is not available');
  }
  return updater;
}

// This program's updater is the native one on Linux; flags that cannot be read leave it the native one,
// since that is the only updater this build carries.
function usesNativeUpdater(): Promise<boolean> {
  nativeUpdater ??= getPlatformFlags().then(
    (flags) => flags.isLinux,
    () => true
  );
  return nativeUpdater;
}

/** Reads the status the native side keeps (no network). */
export async function loadUpdateStatusFromBackend(): Promise<UpdateInfo> {
  let status;
  try {
    status = await getUpdateStatus();
  } catch (error) {
    console.error('Failed to load update status from backend:', error);
    return NOT_AVAILABLE;
  }
  updaterEnabled.set(status.enabled);
  if (!status.enabled) {
    updateAvailable.set(NOT_AVAILABLE);
    return NOT_AVAILABLE;
  }
  if (status.available) {
    const known: UpdateInfo = { available: true, version: status.version ?? undefined };
    updateAvailable.set(known);
    return known;
  }
  return NOT_AVAILABLE;
}

/** The native check as it answered; rejects when the call itself is rejected. */
export async function checkUpdateWithLogging(): Promise<UpdateCheckResponse> {
  if (!get(updaterEnabled)) {
    return {
      available: false,
      currentVersion: 'unknown',
      latestVersion: null,
      downloadUrl: null,
      releaseNotes: null,
      error: 'Updater disabled'
    };
  }
  const response = await invoke<UpdateCheckResponse>('check_update_with_logging');
  if (response.error) {
    console.error('Native update check failed:', response.error);
  }
  return response;
}

// One check of the update endpoint: the update found, or null; throws when the check failed.
async function runCheck(): Promise<UpdateInfo | null> {
  if (await usesNativeUpdater()) {
    const response = await invoke<UpdateCheckResponse>('check_update_with_logging');
    if (response.error) {
      throw response.error;
    }
    if (!response.available) {
      return null;
    }
    return {
      available: true,
      version: response.latestVersion ?? undefined,
      notes: response.releaseNotes ?? undefined
    };
  }
  const update = await pageUpdater().check();
  if (!update) {
    return null;
  }
  return { available: true, version: update.version, notes: update.body ?? undefined, date: update.date ?? undefined };
}

/** Checks the update endpoint and reports the outcome to the native side. */
export async function checkForUpdates(): Promise<UpdateInfo> {
  if (!get(updaterEnabled)) {
    updateAvailable.set(NOT_AVAILABLE);
    return NOT_AVAILABLE;
  }
  updateChecking.set(true);
  try {
    const found = await runCheck();
    if (found) {
      updateAvailable.set(found);
      await invoke('set_update_available', { available: true, version: found.version ?? null }).catch((error) =>
        console.error('Failed to notify backend of update:', error)
      );
      lastCheckTime = Date.now();
      lastCheckOutcome.set('answered');
      return found;
    }
    updateAvailable.set(NOT_AVAILABLE);
    await invoke('set_update_available', { available: false, version: null }).catch((error) =>
      console.error('Failed to notify backend of no update:', error)
    );
    lastCheckTime = Date.now();
    lastCheckOutcome.set('answered');
    return NOT_AVAILABLE;
  } catch (error) {
    // What is known stays as it was, here and on the native side: a failed check neither clears a known
    // update nor reports one. Only the page says that this check failed.
    console.error('Failed to check for updates:', error);
    lastCheckOutcome.set('failed');
    return NOT_AVAILABLE;
  } finally {
    updateChecking.set(false);
  }
}

/** The periodic check: none while an update is known or the last check was made today. */
export async function checkIfNeeded(): Promise<UpdateInfo> {
  if (!get(updaterEnabled)) {
    updateAvailable.set(NOT_AVAILABLE);
    return NOT_AVAILABLE;
  }
  const known = get(updateAvailable);
  if (known.available) {
    return known;
  }
  if (lastCheckTime !== null && Date.now() - lastCheckTime < CHECK_INTERVAL_MS - RECHECK_MARGIN_MS) {
    return known;
  }
  return checkForUpdates();
}

/** The first check 5 s from now, then one a day; the answer stops both. */
export function startPeriodicUpdateChecks(): () => void {
  const first = setTimeout(() => void checkForUpdates(), FIRST_CHECK_DELAY_MS);
  const daily = setInterval(() => void checkIfNeeded(), CHECK_INTERVAL_MS);
  return () => {
    clearTimeout(first);
    clearInterval(daily);
  };
}

// A relaunch that works never answers: the process is replaced by the installed program.
async function relaunch(): Promise<void> {
  try {
    await invoke('plugin:process|restart');
  } catch (error) {
    console.error('Failed to relaunch after the update:', error);
  }
}

/** Installs through the window shell's updater interface (not on Linux); true once installed. */
export async function downloadAndInstallUpdate(onProgress?: (progress: DownloadProgress) => void): Promise<boolean> {
  if (!get(updaterEnabled)) {
    return false;
  }
  updateInstalling.set(true);
  try {
    const update: PageUpdate | null = await pageUpdater().check();
    if (!update) {
      console.log('No update available');
      return false;
    }
    let downloaded = 0;
    let total: number | null = null;
    await update.downloadAndInstall((event) => {
      if (event.event === 'Started') {
        total = event.data?.contentLength ?? null;
      } else if (event.event === 'Progress') {
        downloaded += event.data?.chunkLength ?? 0;
        onProgress?.({ downloaded, total });
      }
    });
    await relaunch();
    return true;
  } catch (error) {
    console.error('Failed to download and install update:', error);
    return false;
  } finally {
    updateInstalling.set(false);
  }
}

/** Installs through the native side (Linux), relaunching after a successful installation. */
export async function downloadAndInstallWithLogging(
  onProgress?: (progress: UpdateDownloadProgress) => void
): Promise<UpdateInstallResult> {
  if (!get(updaterEnabled)) {
    return { success: false, message: 'Updater disabled', needsRestart: false };
  }
  updateInstalling.set(true);
  let unlisten: UnlistenFn | null = null;
  try {
    if (onProgress) {
      try {
        unlisten = await listen<UpdateDownloadProgress>('update-progress', onProgress);
      } catch (error) {
        console.error('Failed to listen to update progress:', error);
      }
    }
    const result = await invoke<UpdateInstallResult>('download_and_install_update_with_logging');
    if (result.success && result.needsRestart) {
      await relaunch();
    }
    return result;
  } catch (error) {
    console.error('Failed to download and install update:', error);
    throw error;
  } finally {
    updateInstalling.set(false);
    void unlisten?.();
  }
}

/** Runs a check and answers the update offered, or null (also when the check failed). */
export async function checkAndPrompt(): Promise<UpdateInfo | null> {
  try {
    return await runCheck();
  } catch {
    return null;
  }
}
