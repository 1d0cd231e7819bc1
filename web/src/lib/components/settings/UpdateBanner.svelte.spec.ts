import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setPageBridge } from '$lib/ipc';
import { loadLocale } from '$lib/i18n';
import { fakeBridge } from '$lib/testing/fake-bridge';
import { updateDownloadProgress } from '$lib/settings/update-install';
import { resetUpdaterState, updateAvailable } from '$lib/updater';
import AboutSection from './AboutSection.svelte';
import UpdateBanner from './UpdateBanner.svelte';

let bridge: ReturnType<typeof fakeBridge>;

beforeEach(async () => {
  resetUpdaterState();
  updateDownloadProgress.set(null);
  bridge = fakeBridge();
  bridge.answers.get_platform_flags = async () => ({ isLinux: true });
  updateAvailable.set({ available: true, version: '1.0.4' });
  await loadLocale('en-US');
});

afterEach(() => {
  cleanup();
  setPageBridge(null);
  vi.restoreAllMocks();
});

describe('General section update banner', () => {
  it('shows the known update and installs it with the progress as text, then relaunches', async () => {
    let finish: (value: unknown) => void = () => {};
    bridge.answers.download_and_install_update_with_logging = () => new Promise((resolve) => (finish = resolve));
    bridge.answers['plugin:process|restart'] = () => new Promise(() => {});
    render(UpdateBanner, { isLinuxPlatform: true });
    expect(screen.getByText('Update available')).toBeTruthy();
    expect(screen.getByText('Version 1.0.4 is ready to install')).toBeTruthy();

    await fireEvent.click(screen.getByRole('button', { name: 'Install now' }));
    const button = (await screen.findByRole('button', { name: 'Installing…' })) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    const text = () => screen.getByTestId('update-progress-text').textContent;
    const bar = () => screen.getByRole('progressbar').firstElementChild as HTMLElement;
    // The size is not known yet: the bar is half wide and the text says it downloads.
    expect(text()).toBe('Downloading…');
    expect(bar().style.width).toBe('50%');

    bridge.emit('update-progress', { status: 'downloading', downloadedBytes: 1, totalBytes: 3, percentage: 33.3 });
    await vi.waitFor(() => expect(text()).toBe('33%'));
    expect(bar().style.width).toBe('33%');

    finish({ success: true, message: 'Update installed successfully', needsRestart: true });
    await vi.waitFor(() => expect(bridge.sent('plugin:process|restart')).toHaveLength(1));
  });

  it('an installation started here shows its progress in the About section too', async () => {
    bridge.answers.download_and_install_update_with_logging = () => new Promise(() => {});
    render(UpdateBanner, { isLinuxPlatform: true });
    await fireEvent.click(screen.getByRole('button', { name: 'Install now' }));
    await screen.findByRole('button', { name: 'Installing…' });
    bridge.emit('update-progress', { status: 'downloading', downloadedBytes: 3, totalBytes: 4, percentage: 75 });
    await vi.waitFor(() => expect(screen.getByTestId('update-progress-text').textContent).toBe('75%'));
    cleanup();

    render(AboutSection, { appVersion: '1.0.3', isLinuxPlatform: true });
    const bar = screen.getByRole('progressbar').firstElementChild as HTMLElement;
    expect(bar.style.width).toBe('75%');
    expect(screen.queryByTestId('update-progress-text')).toBeNull();
  });
});
