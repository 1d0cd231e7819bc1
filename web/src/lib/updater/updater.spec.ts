import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { setPageBridge } from '$lib/ipc';
import { fakeBridge } from '$lib/testing/fake-bridge';
import {
  CHECK_INTERVAL_MS,
  checkForUpdates,
  checkIfNeeded,
  checkUpdateWithLogging,
  downloadAndInstallUpdate,
  downloadAndInstallWithLogging,
  lastCheckOutcome,
  loadUpdateStatusFromBackend,
  resetUpdaterState,
  setPageUpdater,
  startPeriodicUpdateChecks,
  updateAvailable,
  updateChecking,
  updateInstalling,
  updaterEnabled,
  type UpdateCheckResponse
} from './index';

const noUpdate: UpdateCheckResponse = {
  available: false,
  currentVersion: '1.0.3',
  latestVersion: null,
  downloadUrl: null,
  releaseNotes: null,
  error: null
};
const update: UpdateCheckResponse = { ...noUpdate, available: true, latestVersion: '1.0.4', releaseNotes: '<b>Faster</b>' };

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(() => {
  resetUpdaterState();
  bridge = fakeBridge();
  bridge.answers.get_platform_flags = async () => ({ isLinux: true });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  setPageBridge(null);
  setPageUpdater(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('status from the native side', () => {
  test.each([
    [{ enabled: false, available: false, version: null }, false, { available: false }],
    [{ enabled: true, available: true, version: '1.0.4' }, true, { available: true, version: '1.0.4' }],
    [{ enabled: true, available: false, version: null }, true, { available: false }]
  ])('%j', async (status, enabled, shown) => {
    bridge.answers.get_update_status = async () => status;
    await loadUpdateStatusFromBackend();
    expect(get(updaterEnabled)).toBe(enabled);
    expect(get(updateAvailable)).toEqual(shown);
  });

  test('a failed read is logged and leaves the state as it was', async () => {
    updateAvailable.set({ available: true, version: '1.0.4' });
    bridge.answers.get_update_status = () => Promise.reject('TrayState not available');
    await expect(loadUpdateStatusFromBackend()).resolves.toEqual({ available: false });
    expect(get(updateAvailable)).toEqual({ available: true, version: '1.0.4' });
    expect(get(updaterEnabled)).toBe(true);
    expect(console.error).toHaveBeenCalledWith('Failed to load update status from backend:', 'TrayState not available');
  });
});

describe('checks through the native side', () => {
  test('a found update is kept with its notes and reported', async () => {
    bridge.answers.check_update_with_logging = async () => update;
    const checking: boolean[] = [];
    const stop = updateChecking.subscribe((value) => checking.push(value));
    await expect(checkForUpdates()).resolves.toEqual({ available: true, version: '1.0.4', notes: '<b>Faster</b>' });
    stop();
    expect(checking).toEqual([false, true, false]);
    expect(bridge.sent('set_update_available')).toEqual([{ available: true, version: '1.0.4' }]);
  });

  test('no update is reported as none and clears a known one', async () => {
    updateAvailable.set({ available: true, version: '1.0.4' });
    bridge.answers.check_update_with_logging = async () => noUpdate;
    await checkForUpdates();
    expect(get(updateAvailable)).toEqual({ available: false });
    expect(bridge.sent('set_update_available')).toEqual([{ available: false, version: null }]);
  });

  test('a failed check changes nothing, reports nothing and does not count as a check', async () => {
    vi.useFakeTimers();
    bridge.answers.check_update_with_logging = async () => ({ ...noUpdate, error: 'Update check failed: 404' });
    await checkForUpdates();
    expect(console.error).toHaveBeenCalledWith('Failed to check for updates:', 'Update check failed: 404');
    expect(bridge.sent('set_update_available')).toEqual([]);
    expect(get(lastCheckOutcome)).toBe('failed');
    // The next periodic tick checks again: the failure left no check time behind.
    await checkIfNeeded();
    expect(bridge.sent('check_update_with_logging')).toHaveLength(2);
  });

  test.each([
    ['an update', 'answered', async () => update],
    ['no update', 'answered', async () => noUpdate],
    ['an answer with an error', 'failed', async () => ({ ...noUpdate, error: 'Update check failed: Could not resolve host' })],
    ['a refused call', 'failed', () => Promise.reject('Update check failed')]
  ] as const)('a check that ends with %s counts as %s', async (_name, outcome, answer) => {
    expect(get(lastCheckOutcome)).toBe('none');
    bridge.answers.check_update_with_logging = answer;
    await checkForUpdates();
    expect(get(lastCheckOutcome)).toBe(outcome);
  });

  test('a failed check after a known update keeps the update, here and on the native side', async () => {
    bridge.answers.check_update_with_logging = async () => update;
    await checkForUpdates();
    bridge.answers.check_update_with_logging = async () => ({ ...noUpdate, error: 'Update check failed: timed out' });
    await expect(checkForUpdates()).resolves.toEqual({ available: false });
    expect(get(updateAvailable)).toEqual({ available: true, version: '1.0.4', notes: '<b>Faster</b>' });
    expect(bridge.sent('set_update_available')).toEqual([{ available: true, version: '1.0.4' }]);
    expect(get(lastCheckOutcome)).toBe('failed');
  });

  test('a report the native side refuses is only logged', async () => {
    bridge.answers.check_update_with_logging = async () => update;
    bridge.answers.set_update_available = () => Promise.reject('TrayState not available');
    await expect(checkForUpdates()).resolves.toMatchObject({ available: true });
    expect(console.error).toHaveBeenCalledWith('Failed to notify backend of update:', 'TrayState not available');
  });

  test('a disabled updater checks nothing', async () => {
    updaterEnabled.set(false);
    await expect(checkForUpdates()).resolves.toEqual({ available: false });
    await expect(checkUpdateWithLogging()).resolves.toMatchObject({ error: 'Updater disabled', currentVersion: 'unknown' });
    await expect(downloadAndInstallWithLogging()).resolves.toEqual({
      success: false,
      message: 'Updater disabled',
      needsRestart: false
    });
    expect(bridge.calls.map((call) => call.cmd)).toEqual([]);
  });
});

describe('periodic checks', () => {
  const checks = () => bridge.sent('check_update_with_logging').length;

  test('the first after 5 s, then one a day, none while an update is known, none after stopping', async () => {
    vi.useFakeTimers();
    bridge.answers.check_update_with_logging = async () => noUpdate;
    const stop = startPeriodicUpdateChecks();
    await vi.advanceTimersByTimeAsync(4999);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    // The first daily tick comes a moment less than a day after that check and still checks.
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - 5000);
    expect(checks()).toBe(2);

    bridge.answers.check_update_with_logging = async () => update;
    await checkForUpdates();
    expect(checks()).toBe(3);
    await vi.advanceTimersByTimeAsync(2 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(3);

    updateAvailable.set({ available: false });
    stop();
    await vi.advanceTimersByTimeAsync(2 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(3);
  });

  test('a check made by hand a few hours before the tick counts as that day`s', async () => {
    vi.useFakeTimers();
    bridge.answers.check_update_with_logging = async () => noUpdate;
    await checkForUpdates();
    await vi.advanceTimersByTimeAsync(3 * 60 * 60 * 1000);
    await checkIfNeeded();
    expect(checks()).toBe(1);
  });
});

describe('installation through the native side', () => {
  test('progress reaches the caller, a success relaunches, the listener goes', async () => {
    const progress: unknown[] = [];
    bridge.answers.download_and_install_update_with_logging = async () => {
      expect(get(updateInstalling)).toBe(true);
      bridge.emit('update-progress', { status: 'downloading', downloadedBytes: 10, totalBytes: 20, percentage: 50 });
      return { success: true, message: 'Update installed successfully', needsRestart: true };
    };
    bridge.answers['plugin:process|restart'] = () => new Promise(() => {});
    const result = downloadAndInstallWithLogging((payload) => progress.push(payload));
    await vi.waitFor(() => expect(bridge.sent('plugin:process|restart')).toHaveLength(1));
    expect(progress).toEqual([{ status: 'downloading', downloadedBytes: 10, totalBytes: 20, percentage: 50 }]);
    void result;
  });

  test('a failed installation answers its result without a relaunch', async () => {
    const failed = { success: false, message: 'Installation failed: Permission denied.', needsRestart: false };
    bridge.answers.download_and_install_update_with_logging = async () => failed;
    await expect(downloadAndInstallWithLogging(() => {})).resolves.toEqual(failed);
    expect(bridge.sent('plugin:process|restart')).toEqual([]);
    expect(get(updateInstalling)).toBe(false);
    expect(bridge.listening('update-progress')).toBe(false);
  });

  test('a rejected call is passed on after the flag and listener are cleared', async () => {
    bridge.answers.download_and_install_update_with_logging = () => Promise.reject('Command not found');
    await expect(downloadAndInstallWithLogging(() => {})).rejects.toBe('Command not found');
    expect(get(updateInstalling)).toBe(false);
    expect(bridge.listening('update-progress')).toBe(false);
  });
});

describe('the window shell`s updater interface (not on Linux)', () => {
  test('checks go through it and installation sums the chunks, then relaunches', async () => {
    bridge.answers.get_platform_flags = async () => ({ isLinux: false });
    const install = vi.fn(async (onEvent) => {
      onEvent({ event: 'Started', data: { contentLength: 30 } });
      onEvent({ event: 'Progress', data: { chunkLength: 10 } });
      onEvent({ event: 'Progress', data: { chunkLength: 20 } });
      onEvent({ event: 'Finished' });
    });
    setPageUpdater({ check: async () => ({ version: '1.0.4', body: 'notes', date: '2026-12-01', downloadAndInstall: install }) });

    await expect(checkForUpdates()).resolves.toEqual({ available: true, version: '1.0.4', notes: 'notes', date: '2026-12-01' });
    const progress: unknown[] = [];
    await expect(downloadAndInstallUpdate((p) => progress.push(p))).resolves.toBe(true);
    expect(progress).toEqual([
      { downloaded: 10, total: 30 },
      { downloaded: 30, total: 30 }
    ]);
    expect(bridge.sent('plugin:process|restart')).toHaveLength(1);
    expect(bridge.sent('check_update_with_logging')).toEqual([]);
  });

  test('no update or a failure answers false', async () => {
    setPageUpdater({ check: async () => null });
    await expect(downloadAndInstallUpdate()).resolves.toBe(false);
    setPageUpdater({ check: () => Promise.reject('offline') });
    await expect(downloadAndInstallUpdate()).resolves.toBe(false);
    expect(console.error).toHaveBeenCalledWith('Failed to download and install update:', 'offline');
    expect(get(updateInstalling)).toBe(false);
  });
});
