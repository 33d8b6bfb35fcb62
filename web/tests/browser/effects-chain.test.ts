// The effects chain in Chromium's own Web Audio: the equaliser curve the panel
// draws matches the chain's filters, and a disabled chain leaves the sound as
// it is. Rendered offline, so nothing depends on a sound card or the clock.

import { describe, expect, inject, it } from "vitest";
import { desktopPerTest } from "./desktop";

const pageUrl = inject("pageUrl");
const openTestDesktop = desktopPerTest();

async function openPage() {
  const desktop = await openTestDesktop();
  await desktop.page.goto(pageUrl + "/login");
  await desktop.page.waitForFunction(() => window.__QUORVANE_TEST__ !== undefined, undefined, { timeout: 20_000 });
  return desktop.page;
}

describe("the effects chain, rendered offline", () => {
  it("the drawn curve is within 0.5 dB of the chain's filters for a preset and an edited curve", async () => {
    const page = await openPage();
    const worst = await page.evaluate(async () => {
      const { audio } = window.__QUORVANE_TEST__!;
      const cases = [
        { enabled: true, presetId: "rock", preampDb: -3, bassDb: 4, trebleDb: -2.5 },
        {
          enabled: true,
          presetId: "custom",
          preampDb: 2,
          bassDb: -6,
          trebleDb: 6,
          bands: audio.defaultEffects().bands.map((band, i) => ({ ...band, gainDb: (i % 2 ? -1 : 1) * (i + 2), q: 0.5 + i * 0.6 })),
        },
      ];
      const results: number[] = [];
      for (const partial of cases) {
        const effects = audio.sanitizeEffects({ ...audio.defaultEffects(), ...partial });
        const context = new OfflineAudioContext(2, 48000, 48000);
        const filters: BiquadFilterNode[] = [];
        const gains: GainNode[] = [];
        const recording = new Proxy(context, {
          get(target, key) {
            if (key === "createBiquadFilter") return () => filters[filters.push(target.createBiquadFilter()) - 1];
            if (key === "createGain") return () => gains[gains.push(target.createGain()) - 1];
            const value = Reflect.get(target, key, target);
            return typeof value === "function" ? value.bind(target) : value;
          },
        });
        const chain = audio.createEffectsChain(recording, context.destination);
        chain.apply({ effects, normalize: false });
        const source = context.createConstantSource();
        source.connect(chain.input as unknown as AudioNode);
        source.start();
        await context.startRendering();
        const frequencies = audio.curveFrequencies(96);
        const expected = audio.responseCurve(effects, frequencies);
        const shaping = filters.filter((f) => f.type !== "lowpass");
        const total = new Float64Array(frequencies.length).fill(20 * Math.log10(gains[0]!.gain.value));
        for (const filter of shaping) {
          const magnitude = new Float32Array(frequencies.length);
          filter.getFrequencyResponse(new Float32Array(frequencies), magnitude, new Float32Array(frequencies.length));
          magnitude.forEach((m, i) => (total[i]! += 20 * Math.log10(m)));
        }
        results.push(Math.max(...expected.map((db, i) => Math.abs(db - total[i]!))));
      }
      return results;
    });
    for (const difference of worst) expect(difference).toBeLessThan(0.5);
  });

  it("a flat disabled chain passes a stereo signal unchanged (after the dynamics stages' fixed delay)", async () => {
    const page = await openPage();
    const result = await page.evaluate(async () => {
      const { audio } = window.__QUORVANE_TEST__!;
      const rate = 48000;
      const context = new OfflineAudioContext(2, rate, rate);
      const input = context.createBuffer(2, rate, rate);
      const left = input.getChannelData(0);
      const right = input.getChannelData(1);
      for (let i = 0; i < rate; i++) {
        left[i] = 0.5 * Math.sin((2 * Math.PI * 440 * i) / rate);
        right[i] = 0.25 * Math.sin((2 * Math.PI * 1250 * i) / rate);
      }
      const chain = audio.createEffectsChain(context, context.destination);
      const disabled = { ...audio.defaultEffects(), bassDb: 9, preampDb: -6, enabled: false };
      chain.apply({ effects: disabled, normalize: false });
      const source = context.createBufferSource();
      source.buffer = input;
      source.connect(chain.input as unknown as AudioNode);
      source.start();
      const output = await context.startRendering();
      const outLeft = output.getChannelData(0);
      const outRight = output.getChannelData(1);
      // The best alignment within 20 ms, then the largest difference over the second half.
      let best = { lag: -1, error: Infinity };
      for (let lag = 0; lag < 960; lag++) {
        let error = 0;
        for (let i = rate / 2; i < rate - 960; i += 7) {
          error = Math.max(error, Math.abs(outLeft[i + lag]! - left[i]!), Math.abs(outRight[i + lag]! - right[i]!));
        }
        if (error < best.error) best = { lag, error };
      }
      return best;
    });
    expect(result.error).toBeLessThan(0.005);
  });
});
