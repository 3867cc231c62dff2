import { beforeEach, describe, expect, it, vi } from 'vitest';

let permission = 'default';
vi.mock('./notificationService.ts', () => ({ getPermissionStatus: async () => permission }));

const DAY = 86_400_000;

async function freshPage() {
  vi.resetModules();
  return await import('./pushPrompt.ts');
}

const record = () => JSON.parse(localStorage.getItem('velmor-push-prompt') ?? '{}');

describe('the push prompt pacing', () => {
  beforeEach(() => {
    localStorage.clear();
    permission = 'default';
    (document.activeElement as HTMLElement | null)?.blur?.();
    document.body.innerHTML = '';
  });

  it('asks at most three times, seven days apart, once per page load', async () => {
    let now = 1_000 * DAY;
    const clock = () => now;
    for (let week = 0; week < 3; week++) {
      const prompt = await freshPage();
      await prompt.maybeShowPushPrompt(clock);
      expect(prompt.pushPromptState.visible).toBe(true);
      prompt.dismissPushPrompt(); // "Not now"
      // A second event of the same page load never asks again.
      now += 8 * DAY;
      await prompt.maybeShowPushPrompt(clock);
      expect(prompt.pushPromptState.visible).toBe(false);
    }
    expect(record()).toEqual({ askCount: 3, lastAskedAt: 1_000 * DAY + 16 * DAY });
    const prompt = await freshPage();
    now += 30 * DAY;
    await prompt.maybeShowPushPrompt(clock);
    expect(prompt.pushPromptState.visible).toBe(false);
  });

  it('waits seven full days after the last showing', async () => {
    localStorage.setItem('velmor-push-prompt', JSON.stringify({ askCount: 1, lastAskedAt: 0 }));
    let prompt = await freshPage();
    await prompt.maybeShowPushPrompt(() => 7 * DAY - 1);
    expect(prompt.pushPromptState.visible).toBe(false);
    prompt = await freshPage();
    await prompt.maybeShowPushPrompt(() => 7 * DAY);
    expect(prompt.pushPromptState.visible).toBe(true);
  });

  it.each([
    ['granted', true],
    ['denied', true],
    ['unknown', false],
  ])('a permission already %s shows nothing (settled: %s)', async (state, settled) => {
    permission = state;
    const prompt = await freshPage();
    await prompt.maybeShowPushPrompt();
    expect(prompt.pushPromptState.visible).toBe(false);
    expect(record().settled === true).toBe(settled);
  });

  it('does not interrupt typing and counts nothing; a later event asks', async () => {
    const box = document.createElement('div');
    box.contentEditable = 'true';
    Object.defineProperty(box, 'isContentEditable', { value: true });
    document.body.append(box);
    box.tabIndex = 0;
    box.focus();
    const prompt = await freshPage();
    await prompt.maybeShowPushPrompt();
    expect(prompt.pushPromptState.visible).toBe(false);
    expect(record()).toEqual({});
    box.blur();
    await prompt.maybeShowPushPrompt();
    expect(prompt.pushPromptState.visible).toBe(true);
  });

  it('"Don\'t ask again" settles the record; unreadable records count as empty', async () => {
    localStorage.setItem('velmor-push-prompt', '{oops');
    const prompt = await freshPage();
    await prompt.maybeShowPushPrompt();
    expect(prompt.pushPromptState.visible).toBe(true);
    prompt.dismissPushPrompt(true);
    expect(record()).toMatchObject({ askCount: 1, settled: true });
  });
});
