import { describe, expect, it } from 'vitest';
import { shortenPath } from './appearance';

describe('shortenPath', () => {
  it.each([
    ['/short/custom.png', 20, '/short/custom.png'],
    ['/home/someone/.local/share/app/backgrounds/custom.png', 30, '/home/some…kgrounds/custom.png'],
    ['/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z.jpeg', 56, '/a/b/c/d/e/f/g/h/i/…k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z.jpeg']
  ])('%s in %i characters', (path, max, shown) => {
    expect(shortenPath(path, max)).toBe(shown);
    expect(shortenPath(path, max).length).toBeLessThanOrEqual(max);
  });
});
