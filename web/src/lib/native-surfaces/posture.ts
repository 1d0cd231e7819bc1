// The posture page's flash, apart from the page itself.

/** How long the overlay stays up after fading in: the setting, 600 ms when the settings lack it. */
export function flashDurationMs(settings: { postureFlashDurationMs?: number } | null): number {
  return settings?.postureFlashDurationMs ?? 600;
}

/** The steps of one flash, with the page's effects given as functions so the order can be tested. */
export interface FlashSteps {
  loadDurationMs(): Promise<number>;
  fadeIn(): Promise<void>;
  showWindow(): Promise<unknown>;
  showWindowFallback(): Promise<unknown>;
  fadeOut(): void;
  closeWindow(): Promise<unknown>;
  wait(ms: number): Promise<void>;
}

export const FADE_MS = 220;

/** Fade in, show the window without activating it, stay, fade out, close. */
export async function runFlash(steps: FlashSteps): Promise<void> {
  const duration = await steps.loadDurationMs();
  await steps.fadeIn();
  await steps.wait(16);
  try {
    await steps.showWindow();
  } catch {
    await steps.showWindowFallback().catch((error) => console.error('Failed to show the posture window', error));
  }
  await steps.wait(FADE_MS);
  await steps.wait(duration);
  steps.fadeOut();
  await steps.wait(FADE_MS);
  await steps.closeWindow().catch((error) => console.error('Failed to close the posture window', error));
}
