// What the inbox asks of the web shell's soft web-push prompt. The prompt
// arrives with the web-push issue; until then it never asks.

/** Gives the soft web-push prompt its chance after a notification; never fails. */
export function maybeShowPushPrompt(): void {}
