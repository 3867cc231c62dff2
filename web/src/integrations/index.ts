// Activity detection and game integrations, which the signed-in lifecycle
// starts and stops. The client detects no activity and runs no integration:
// these do nothing.

export function startActivityDetection(): void {}
export function stopActivityDetection(): void {}
export function startGameIntegrations(): void {}
