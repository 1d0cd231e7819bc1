#!/usr/bin/env node
// Draws Halcyra's own pictures: the five break backgrounds, the application icon, the page icon and the
// packaging icons. Everything is computed here (gradients, value noise, silhouettes) from fixed seeds, so a
// run always gives the same pictures; ImageMagick only encodes them.
//
//   node web/pictures/make-pictures.mjs            (writes web/static/... and icons/...)
//
// The script lives outside web/static because everything in that folder is embedded into the program.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = join(here, '..');
const repoDir = join(webDir, '..');
const staticDir = join(webDir, 'static');
const iconsDir = join(repoDir, 'icons');
const work = mkdtempSync(join(tmpdir(), 'halcyra-pictures-'));

// ---------------------------------------------------------------------------------------------------
// Small numeric helpers

const clamp = (v, lo = 0, hi = 1) => (v < lo ? lo : v > hi ? hi : v);
const mix = (a, b, t) => a + (b - a) * t;
const smoothstep = (e0, e1, x) => {
  const t = clamp((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
};
const hex = (text) => [1, 3, 5].map((i) => parseInt(text.slice(i, i + 2), 16) / 255);
const mixColor = (a, b, t) => [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)];

function hash2(ix, iy, seed) {
  let h = Math.imul(ix | 0, 0x27d4eb2d) ^ Math.imul(iy | 0, 0x165667b1) ^ Math.imul(seed | 0, 0x9e3779b1);
  h = Math.imul(h ^ (h >>> 15), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

function noise1(x, seed) {
  const i = Math.floor(x);
  const f = x - i;
  const t = f * f * (3 - 2 * f);
  return mix(hash2(i, 0, seed), hash2(i + 1, 0, seed), t);
}

function noise2(x, y, seed) {
  const ix = Math.floor(x);
  const iy = Math.floor(y);
  const fx = x - ix;
  const fy = y - iy;
  const tx = fx * fx * (3 - 2 * fx);
  const ty = fy * fy * (3 - 2 * fy);
  const a = mix(hash2(ix, iy, seed), hash2(ix + 1, iy, seed), tx);
  const b = mix(hash2(ix, iy + 1, seed), hash2(ix + 1, iy + 1, seed), tx);
  return mix(a, b, ty);
}

function fbm1(x, seed, octaves = 5) {
  let sum = 0;
  let amplitude = 0.5;
  let norm = 0;
  for (let o = 0; o < octaves; o++) {
    sum += amplitude * noise1(x, seed + o * 101);
    norm += amplitude;
    x *= 2.03;
    amplitude *= 0.5;
  }
  return sum / norm;
}

function fbm2(x, y, seed, octaves = 4) {
  let sum = 0;
  let amplitude = 0.5;
  let norm = 0;
  for (let o = 0; o < octaves; o++) {
    sum += amplitude * noise2(x, y, seed + o * 131);
    norm += amplitude;
    x *= 2.01;
    y *= 2.01;
    amplitude *= 0.5;
  }
  return sum / norm;
}

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// ---------------------------------------------------------------------------------------------------
// A floating-point RGB canvas

class Canvas {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.rgb = new Float32Array(width * height * 3);
  }

  // Fills every row from a vertical gradient given as [position, colour] stops (0 = top, 1 = bottom).
  verticalGradient(stops) {
    for (let y = 0; y < this.height; y++) {
      const c = gradientAt(stops, y / (this.height - 1));
      const row = y * this.width * 3;
      for (let x = 0; x < this.width; x++) {
        this.rgb[row + x * 3] = c[0];
        this.rgb[row + x * 3 + 1] = c[1];
        this.rgb[row + x * 3 + 2] = c[2];
      }
    }
  }

  // Adds a soft radial light: colour * strength * exp(-(d / radius)^2).
  glow(cx, cy, radius, color, strength, yMax = this.height) {
    const reach = radius * 3.2;
    const x0 = Math.max(0, Math.floor(cx - reach));
    const x1 = Math.min(this.width, Math.ceil(cx + reach));
    const y0 = Math.max(0, Math.floor(cy - reach));
    const y1 = Math.min(yMax, Math.ceil(cy + reach));
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const d2 = ((x - cx) ** 2 + (y - cy) ** 2) / (radius * radius);
        const k = strength * Math.exp(-d2);
        const i = (y * this.width + x) * 3;
        this.rgb[i] += color[0] * k;
        this.rgb[i + 1] += color[1] * k;
        this.rgb[i + 2] += color[2] * k;
      }
    }
  }

  // Paints an anti-aliased disc.
  disc(cx, cy, radius, color, alpha = 1) {
    const x0 = Math.max(0, Math.floor(cx - radius - 2));
    const x1 = Math.min(this.width, Math.ceil(cx + radius + 2));
    const y0 = Math.max(0, Math.floor(cy - radius - 2));
    const y1 = Math.min(this.height, Math.ceil(cy + radius + 2));
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
        this.blend(x, y, color, alpha * clamp(0.5 - d));
      }
    }
  }

  blend(x, y, color, alpha) {
    if (alpha <= 0) {
      return;
    }
    const i = (y * this.width + x) * 3;
    this.rgb[i] = mix(this.rgb[i], color[0], alpha);
    this.rgb[i + 1] = mix(this.rgb[i + 1], color[1], alpha);
    this.rgb[i + 2] = mix(this.rgb[i + 2], color[2], alpha);
  }

  // Paints a landscape layer whose top edge is top(x) (in pixels, sampled three times per column for
  // smooth edges); shade(x, y, depthBelowTop) gives the colour of each covered pixel.
  silhouette(top, shade) {
    const samples = [0.17, 0.5, 0.83];
    for (let x = 0; x < this.width; x++) {
      const tops = samples.map((s) => top(x + s));
      const highest = Math.min(...tops);
      const mean = (tops[0] + tops[1] + tops[2]) / 3;
      for (let y = Math.max(0, Math.floor(highest)); y < this.height; y++) {
        let coverage = 0;
        for (const t of tops) {
          coverage += clamp(y + 0.5 - t + 0.5);
        }
        coverage /= 3;
        if (coverage > 0) {
          this.blend(x, y, shade(x, y, y - mean), coverage);
        }
      }
    }
  }

  // Writes the canvas as a binary PPM with a touch of dither, so smooth skies do not band.
  writePpm(path, seed = 1) {
    const rand = random(seed);
    const header = Buffer.from(`P6\n${this.width} ${this.height}\n255\n`);
    const body = Buffer.alloc(this.width * this.height * 3);
    for (let i = 0; i < body.length; i++) {
      const dither = (rand() - rand()) * 0.75;
      body[i] = clamp(Math.round(this.rgb[i] * 255 + dither), 0, 255);
    }
    writeFileSync(path, Buffer.concat([header, body]));
  }
}

function gradientAt(stops, t) {
  if (t <= stops[0][0]) {
    return stops[0][1];
  }
  for (let i = 1; i < stops.length; i++) {
    if (t <= stops[i][0]) {
      const [p0, c0] = stops[i - 1];
      const [p1, c1] = stops[i];
      return mixColor(c0, c1, smoothstep(0, 1, (t - p0) / (p1 - p0)));
    }
  }
  return stops[stops.length - 1][1];
}

function saveJpeg(canvas, name, quality) {
  const ppm = join(work, `${name}.ppm`);
  canvas.writePpm(ppm, name.length * 7919);
  const out = join(staticDir, 'backgrounds', `${name}.jpg`);
  execFileSync('convert', [ppm, '-strip', '-sampling-factor', '4:2:0', '-interlace', 'JPEG', '-quality', String(quality), out]);
  console.log(`${out}: ${readFileSync(out).length} bytes`);
}

// Soft clouds: stretched noise, thresholded and blended in a band of the sky.
function clouds(canvas, { seed, top, bottom, color, alpha, scaleX, scaleY, cover }) {
  const { width } = canvas;
  for (let y = Math.floor(top); y < bottom; y++) {
    const band = smoothstep(top, mix(top, bottom, 0.35), y) * (1 - smoothstep(mix(top, bottom, 0.65), bottom, y));
    for (let x = 0; x < width; x++) {
      const n = fbm2(x / scaleX, y / scaleY, seed, 5);
      const a = smoothstep(cover, cover + 0.25, n) * band * alpha;
      canvas.blend(x, y, color, a);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Forest: a misty spruce forest at dawn, layer after layer fading into the fog.

function forest() {
  const c = new Canvas(3840, 2560);
  const { width: w, height: h } = c;
  c.verticalGradient([
    [0, hex('#b9d2cc')],
    [0.35, hex('#d6e4da')],
    [0.62, hex('#eee9d5')],
    [1, hex('#f1ecdc')]
  ]);
  const sun = [w * 0.68, h * 0.34];
  c.glow(sun[0], sun[1], h * 0.3, hex('#fff0cc'), 0.12);
  c.glow(sun[0], sun[1], h * 0.06, hex('#fff8e8'), 0.2);

  const fog = hex('#e8eee4');
  const layers = [
    { base: 0.6, height: 0.16, spacing: 70, color: hex('#aac3b6'), seed: 11, haze: 0.35, mist: 0.35 },
    { base: 0.68, height: 0.2, spacing: 90, color: hex('#86a595'), seed: 23, haze: 0.24, mist: 0.35 },
    { base: 0.78, height: 0.25, spacing: 118, color: hex('#5f8271'), seed: 37, haze: 0.14, mist: 0.3 },
    { base: 0.9, height: 0.32, spacing: 160, color: hex('#3b5b4e'), seed: 41, haze: 0.05, mist: 0.22 },
    { base: 0.98, height: 0.38, spacing: 210, color: hex('#1f342b'), seed: 53, haze: 0, mist: 0.08 }
  ];
  for (const layer of layers) {
    const rand = random(layer.seed);
    const trees = [];
    for (let x = -300; x < w + 300; x += layer.spacing * (0.5 + rand() * 0.9)) {
      const height = layer.height * h * (0.6 + rand() * 0.45);
      const tiers = 8 + Math.floor(rand() * 5);
      const jitter = Array.from({ length: tiers }, () => 0.8 + rand() * 0.4);
      trees.push({ x, height, halfWidth: height * (0.2 + rand() * 0.06), tiers, jitter });
    }
    const ground = (x) => layer.base * h - fbm1(x / 900, layer.seed, 3) * h * 0.05;
    // A spruce: overlapping tiers of drooping branches (concave edges), with a pointed crown.
    const treeTop = (tree, dx) => {
      let best = -1;
      for (let k = 0; k < tree.tiers; k++) {
        const base = (k / tree.tiers) * 0.9;
        const apex = Math.min(1, base + 1.45 / tree.tiers);
        const halfWidth = tree.halfWidth * Math.pow(1 - base, 1.1) * tree.jitter[k];
        if (dx < halfWidth) {
          const bend = k === tree.tiers - 1 ? 0.9 : 1.7;
          best = Math.max(best, apex - (apex - base) * Math.pow(dx / halfWidth, bend));
        }
      }
      return best;
    };
    const top = (x) => {
      let best = ground(x);
      for (const tree of trees) {
        const dx = Math.abs(x - tree.x);
        if (dx > tree.halfWidth * 1.2) {
          continue;
        }
        const t = treeTop(tree, dx);
        if (t >= 0) {
          best = Math.min(best, ground(tree.x) - t * tree.height);
        }
      }
      return best;
    };
    const mistTop = layer.base * h - layer.height * h * 0.8;
    c.silhouette(top, (x, y) => {
      // Far layers sit deeper in the haze, and mist gathers at the foot of each one.
      const amount = layer.haze + layer.mist * smoothstep(mistTop, layer.base * h, y);
      return mixColor(layer.color, fog, clamp(amount));
    });
  }
  saveJpeg(c, 'forest', 84);
}

// ---------------------------------------------------------------------------------------------------
// Ocean: a calm sea at sunset with the sun's path on the water.

function ocean() {
  const c = new Canvas(3840, 2160);
  const { width: w, height: h } = c;
  const horizon = Math.round(h * 0.58);
  const sky = [
    [0, hex('#4f6f99')],
    [0.3, hex('#8ea4c4')],
    [0.62, hex('#d9bfc0')],
    [0.86, hex('#f4c9a2')],
    [1, hex('#f9dcbc')]
  ];
  for (let y = 0; y < horizon; y++) {
    const col = gradientAt(sky, y / horizon);
    for (let x = 0; x < w; x++) {
      c.blend(x, y, col, 1);
    }
  }
  const sunX = w * 0.62;
  const sunY = horizon - h * 0.06;
  c.glow(sunX, sunY, h * 0.32, hex('#ffd9a8'), 0.2, horizon);
  c.glow(sunX, sunY, h * 0.09, hex('#fff0d2'), 0.1, horizon);
  clouds(c, { seed: 5, top: h * 0.12, bottom: h * 0.5, color: hex('#f3d2c8'), alpha: 0.45, scaleX: 1400, scaleY: 120, cover: 0.5 });
  c.disc(sunX, sunY, h * 0.032, hex('#fffcf4'), 1);

  const seaTop = hex('#d7b9ac');
  const seaBottom = hex('#2b4a6c');
  for (let y = horizon; y < h; y++) {
    const d = (y - horizon + 1) / (h - horizon);
    const base = mixColor(seaTop, seaBottom, Math.pow(d, 0.55));
    const depth = 1 / (d + 0.02);
    for (let x = 0; x < w; x++) {
      // Long, thin swells that grow towards the viewer.
      const u = (x - w / 2) / (d + 0.02);
      const n = fbm2(u / 2400, depth * 4, 77, 3);
      const swell = (n - 0.5) * 0.16;
      let col = mixColor(base, n > 0.5 ? hex('#f6dcc5') : hex('#1f3a58'), Math.abs(swell));
      // The sun's path: a widening band of glints below the sun.
      const path = Math.exp(-(((x - sunX) / (w * 0.02 + w * 0.11 * d)) ** 2));
      const glint = smoothstep(0.55, 0.75, n) * path * (1 - d * 0.5);
      col = mixColor(col, hex('#fff1d8'), clamp(glint * 0.85 + path * 0.12 * (1 - d)));
      c.blend(x, y, col, 1);
    }
  }
  saveJpeg(c, 'ocean', 82);
}

// ---------------------------------------------------------------------------------------------------
// Mountains: blue ridges in the morning haze, valleys full of mist.

function mountains() {
  const c = new Canvas(3840, 2160);
  const { width: w, height: h } = c;
  c.verticalGradient([
    [0, hex('#c6d3e3')],
    [0.4, hex('#e2e7ef')],
    [0.62, hex('#f5ede6')],
    [1, hex('#f3ece6')]
  ]);
  c.glow(w * 0.3, h * 0.3, h * 0.35, hex('#fff1e2'), 0.1);
  c.disc(w * 0.3, h * 0.3, h * 0.045, hex('#fffcf6'), 0.9);
  clouds(c, { seed: 17, top: h * 0.05, bottom: h * 0.38, color: hex('#ffffff'), alpha: 0.35, scaleX: 1800, scaleY: 220, cover: 0.55 });

  const mist = hex('#eef0f4');
  const layers = [
    { base: 0.5, amp: 0.2, scale: 1500, color: hex('#aeb9cf'), seed: 3 },
    { base: 0.6, amp: 0.2, scale: 1200, color: hex('#8c99b6'), seed: 9 },
    { base: 0.7, amp: 0.19, scale: 1000, color: hex('#6a7797'), seed: 15 },
    { base: 0.8, amp: 0.17, scale: 850, color: hex('#4a5675'), seed: 21 },
    { base: 0.92, amp: 0.14, scale: 700, color: hex('#2d3651'), seed: 27 }
  ];
  layers.forEach((layer, index) => {
    const top = (x) => {
      const n = fbm1(x / layer.scale, layer.seed, 6);
      const ridged = 1 - Math.abs(n * 2 - 1);
      return (layer.base - layer.amp * (0.35 * n + 0.65 * ridged * ridged)) * h;
    };
    // Mist fills the valleys: it thickens with height below the ridge line, not per column, so the
    // slopes stay smooth.
    const ridge = (layer.base - layer.amp * 0.75) * h;
    c.silhouette(top, (x, y) => {
      const fog = smoothstep(ridge, layer.base * h + h * 0.04, y) * (0.6 - index * 0.09);
      return mixColor(layer.color, mist, clamp(fog));
    });
  });
  saveJpeg(c, 'mountains', 84);
}

// ---------------------------------------------------------------------------------------------------
// Desert: rolling dunes in warm light, sharp crests with shaded lee sides.

function desert() {
  const c = new Canvas(3840, 2160);
  const { width: w, height: h } = c;
  c.verticalGradient([
    [0, hex('#7fa6c8')],
    [0.3, hex('#b3cadb')],
    [0.52, hex('#efdcc4')],
    [1, hex('#f1dcc0')]
  ]);
  c.glow(w * 0.22, h * 0.2, h * 0.3, hex('#fff0d6'), 0.12);
  c.disc(w * 0.22, h * 0.2, h * 0.028, hex('#fffcf4'), 1);

  const haze = hex('#f2e2ca');
  const layers = [
    { base: 0.58, amp: 0.06, wave: 1700, lit: hex('#ecd3ae'), shade: hex('#d8b48b'), seed: 2 },
    { base: 0.66, amp: 0.09, wave: 1400, lit: hex('#e8c496'), shade: hex('#c99a6a'), seed: 6 },
    { base: 0.77, amp: 0.12, wave: 1150, lit: hex('#e2b47c'), shade: hex('#b57f4e'), seed: 12 },
    { base: 0.92, amp: 0.15, wave: 950, lit: hex('#d9a46a'), shade: hex('#9a653c'), seed: 19 }
  ];
  layers.forEach((layer, index) => {
    // A dune profile rises slowly on the windward side and drops steeply behind the crest.
    const height = (x) => {
      const p = x / layer.wave + fbm1(x / (layer.wave * 2.5), layer.seed, 3) * 1.6;
      const phase = p - Math.floor(p);
      const shape = phase < 0.72 ? Math.sin((Math.PI / 2) * (phase / 0.72)) : Math.pow((1 - phase) / 0.28, 1.3);
      return shape * (0.6 + 0.4 * fbm1(x / (layer.wave * 3), layer.seed + 1, 2));
    };
    const top = (x) => (layer.base - layer.amp * height(x)) * h;
    c.silhouette(top, (x, y, below) => {
      // The lee slope's shadow leans with depth, so its edge runs down from the crest at an angle.
      const sx = x - below * 0.9;
      const slope = top(sx - 4) - top(sx + 4);
      const shaded = smoothstep(-0.5, 2.5, -slope);
      const col = mixColor(layer.lit, layer.shade, shaded * 0.85);
      // Fine wind ripples across the sand, fainter in the distance.
      const ripples = Math.sin((y + x * 0.18 + 40 * noise1(x / 700, layer.seed)) / (5 + index * 3)) * 0.006 * (index + 1);
      const far = (0.38 - index * 0.11) * (1 - smoothstep(0, h * 0.12, below) * 0.4);
      return mixColor(col.map((v) => v + ripples), haze, clamp(far));
    });
  });
  saveJpeg(c, 'desert', 84);
}

// ---------------------------------------------------------------------------------------------------
// Clock-out: the day is done. Twilight over a still lake, the first stars and a thin moon.

function clockOut() {
  const c = new Canvas(6000, 4000);
  const { width: w, height: h } = c;
  const horizon = Math.round(h * 0.64);
  const sky = [
    [0, hex('#141a33')],
    [0.35, hex('#2b3160')],
    [0.62, hex('#5d5283')],
    [0.82, hex('#b07d8c')],
    [0.94, hex('#eea47c')],
    [1, hex('#f5b784')]
  ];
  for (let y = 0; y < horizon; y++) {
    const col = gradientAt(sky, y / horizon);
    for (let x = 0; x < w; x++) {
      c.blend(x, y, col, 1);
    }
  }
  c.glow(w * 0.4, horizon, h * 0.3, hex('#ffb98a'), 0.16, horizon);
  clouds(c, { seed: 29, top: h * 0.42, bottom: h * 0.6, color: hex('#c98a8f'), alpha: 0.28, scaleX: 2200, scaleY: 140, cover: 0.55 });

  const rand = random(4242);
  for (let i = 0; i < 1400; i++) {
    const x = rand() * w;
    const y = Math.pow(rand(), 1.6) * horizon * 0.72;
    const fade = 1 - smoothstep(horizon * 0.25, horizon * 0.72, y);
    const bright = (0.35 + 0.65 * Math.pow(rand(), 3)) * fade;
    if (bright > 0.05) {
      c.disc(x, y, 0.8 + 1.7 * Math.pow(rand(), 4), hex('#fdf6e8'), bright);
    }
  }

  // A thin crescent: the part of the moon's disc outside a second, offset disc.
  const moon = [w * 0.76, h * 0.18, h * 0.035];
  c.glow(moon[0], moon[1], moon[2] * 5, hex('#fff1d6'), 0.08);
  const shadow = [moon[0] + moon[2] * 0.42, moon[1] - moon[2] * 0.2, moon[2] * 0.92];
  for (let y = Math.floor(moon[1] - moon[2] - 2); y < moon[1] + moon[2] + 2; y++) {
    for (let x = Math.floor(moon[0] - moon[2] - 2); x < moon[0] + moon[2] + 2; x++) {
      const inside = clamp(0.5 - (Math.hypot(x + 0.5 - moon[0], y + 0.5 - moon[1]) - moon[2]));
      const outside = clamp(0.5 + (Math.hypot(x + 0.5 - shadow[0], y + 0.5 - shadow[1]) - shadow[2]));
      c.blend(x, y, hex('#fff3da'), inside * outside);
    }
  }

  // Far hills along the shore.
  const hills = (x) => horizon - (0.025 + 0.05 * fbm1(x / 1400, 61, 5)) * h;
  c.silhouette(hills, () => hex('#2a2744'));
  const shore = (x) => horizon - (0.006 + 0.012 * fbm1(x / 500, 67, 4)) * h;
  c.silhouette(shore, () => hex('#1d1b33'));

  // The lake mirrors the sky, darker and broken into slow ripples.
  const water = hex('#141830');
  for (let y = horizon; y < h; y++) {
    const d = (y - horizon + 1) / (h - horizon);
    const mirrored = gradientAt(sky, clamp(1 - d * 0.9) * 1);
    const base = mixColor(mirrored, water, 0.35 + 0.55 * Math.pow(d, 0.6));
    const depth = 1 / (d + 0.03);
    for (let x = 0; x < w; x++) {
      const n = fbm2((x - w / 2) / (d + 0.03) / 3000, depth * 4, 83, 3);
      const ripple = (n - 0.5) * 0.12;
      let col = mixColor(base, n > 0.5 ? hex('#e8a983') : hex('#0d1024'), Math.abs(ripple) * (1 - d * 0.5));
      const path = Math.exp(-(((x - moon[0]) / (w * 0.01 + w * 0.05 * d)) ** 2));
      col = mixColor(col, hex('#fff0d0'), clamp(smoothstep(0.58, 0.78, n) * path * 0.55 * (1 - d)));
      c.blend(x, y, col, 1);
    }
  }
  saveJpeg(c, 'clock-out', 80);
}

// ---------------------------------------------------------------------------------------------------
// The application icon: a calm sun setting into still water, on a rounded square of sea colours.

function appIcon(size) {
  const s = size;
  const out = Buffer.alloc(s * s * 4);
  const margin = s * 0.04;
  const radius = s * 0.22;
  const samples = 4;
  const horizon = 0.6;
  const sun = { x: 0.5, y: horizon, r: 0.205 };
  const waves = [
    { y: 0.7, half: 0.25 },
    { y: 0.785, half: 0.18 },
    { y: 0.87, half: 0.1 }
  ];
  const stroke = 0.028;

  // Signed distance to the rounded square (negative inside).
  const boxDistance = (px, py) => {
    const half = s / 2 - margin;
    const qx = Math.abs(px - s / 2) - (half - radius);
    const qy = Math.abs(py - s / 2) - (half - radius);
    return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - radius;
  };

  for (let y = 0; y < s; y++) {
    for (let x = 0; x < s; x++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const px = x + (sx + 0.5) / samples;
          const py = y + (sy + 0.5) / samples;
          if (boxDistance(px, py) > 0) {
            continue;
          }
          const u = px / s;
          const v = py / s;
          // Background: teal at the top left, deep sea blue at the bottom right, a lighter sky.
          let col = mixColor(hex('#3fa7a6'), hex('#1c3a6b'), clamp((u * 0.4 + v * 0.9) / 1.2));
          if (v < horizon) {
            col = mixColor(col, hex('#f6c79a'), 0.35 * smoothstep(0.2, horizon, v));
          }
          // The sun, cut by the horizon.
          const ds = Math.hypot(u - sun.x, v - sun.y);
          if (v < horizon) {
            col = mixColor(col, hex('#ffe6bd'), 0.45 * Math.exp(-(((ds - sun.r) / 0.09) ** 2)) * (ds > sun.r ? 1 : 0));
            if (ds < sun.r) {
              col = mixColor(hex('#fff1d2'), hex('#ffc07f'), smoothstep(sun.y - sun.r, sun.y, v));
            }
          }
          // The sun's warmth on the water.
          if (v >= horizon) {
            const reflection = Math.exp(-(((u - 0.5) / 0.14) ** 2)) * (1 - smoothstep(horizon, 0.95, v));
            col = mixColor(col, hex('#f6c79a'), 0.3 * reflection);
          }
          // Three gentle waves: rounded strokes along a sine.
          for (const wave of waves) {
            const phase = ((u - 0.5) / 0.17) * 2 * Math.PI;
            const end = Math.max(Math.abs(u - 0.5) - wave.half, 0);
            const cu = 0.5 + Math.sign(u - 0.5) * Math.min(Math.abs(u - 0.5), wave.half);
            const curve = wave.y + 0.012 * Math.sin(((cu - 0.5) / 0.17) * 2 * Math.PI);
            const slope = 0.012 * ((2 * Math.PI) / 0.17) * Math.cos(phase);
            const distance = end > 0 ? Math.hypot(end, v - curve) : Math.abs(v - curve) / Math.hypot(1, slope);
            if (distance < stroke / 2) {
              col = mixColor(col, hex('#f4f8fb'), 0.92);
            }
          }
          r += col[0];
          g += col[1];
          b += col[2];
          a += 1;
        }
      }
      const i = (y * s + x) * 4;
      const n = samples * samples;
      if (a > 0) {
        out[i] = Math.round((r / a) * 255);
        out[i + 1] = Math.round((g / a) * 255);
        out[i + 2] = Math.round((b / a) * 255);
      }
      out[i + 3] = Math.round((a / n) * 255);
    }
  }
  const pam = join(work, `icon-${size}.pam`);
  const header = `P7\nWIDTH ${s}\nHEIGHT ${s}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
  writeFileSync(pam, Buffer.concat([Buffer.from(header), out]));
  return pam;
}

function savePng(source, out, size) {
  const args = [source, '-strip'];
  if (size) {
    args.push('-filter', 'Lanczos', '-resize', `${size}x${size}`);
  }
  args.push('-define', 'png:compression-level=9', `PNG32:${out}`);
  execFileSync('convert', args);
  console.log(`${out}: ${readFileSync(out).length} bytes`);
}

// Apple icon container: the 'icns' header followed by PNG entries (ic07 = 128, ic08 = 256, ic09 = 512).
function writeIcns(out, pngs) {
  const entries = pngs.map(([type, path]) => {
    const png = readFileSync(path);
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const body = Buffer.concat(entries);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(body.length + 8, 4);
  writeFileSync(out, Buffer.concat([head, body]));
  console.log(`${out}: ${body.length + 8} bytes`);
}

function icons() {
  mkdirSync(iconsDir, { recursive: true });
  const large = appIcon(1080);
  savePng(large, join(staticDir, 'app-icon.png'));
  savePng(large, join(staticDir, 'favicon.png'), 192);
  // Small sizes are drawn afresh rather than shrunk, so their edges stay crisp.
  savePng(appIcon(32), join(iconsDir, '32x32.png'));
  savePng(appIcon(128), join(iconsDir, '128x128.png'));
  savePng(appIcon(256), join(iconsDir, '128x128@2x.png'));
  const icns512 = join(work, 'icon-512.png');
  savePng(appIcon(512), icns512);
  writeIcns(join(iconsDir, 'icon.icns'), [
    ['ic07', join(iconsDir, '128x128.png')],
    ['ic08', join(iconsDir, '128x128@2x.png')],
    ['ic09', icns512]
  ]);
  const ico = join(iconsDir, 'icon.ico');
  execFileSync('convert', [join(iconsDir, '128x128@2x.png'), '-define', 'icon:auto-resize=256,128,64,48,32,16', ico]);
  console.log(`${ico}: ${readFileSync(ico).length} bytes`);
}

const only = process.argv.slice(2);
const jobs = { forest, ocean, mountains, desert, 'clock-out': clockOut, icons };
mkdirSync(join(staticDir, 'backgrounds'), { recursive: true });
try {
  for (const [name, job] of Object.entries(jobs)) {
    if (only.length === 0 || only.includes(name)) {
      job();
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
