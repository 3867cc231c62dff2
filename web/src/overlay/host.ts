// The chat overlay's host side, which the signed-in lifecycle starts and
// stops. The main window runs no overlay host: these do nothing.

export function startChatOverlay(): void {}
export function stopChatOverlay(): void {}
