// What the session asks of the call machinery. Voice and calls arrive with
// their own issue; until then these do nothing.

/** Starts the voice-state machinery after sign-in. */
export async function initializeVoiceState(): Promise<void> {}

/** Starts the call store's socket handling after sign-in. */
export async function initializeSocket(): Promise<void> {}

/** Tears the current call down (at sign-out). */
export async function cleanup(): Promise<void> {}

/** Forgets this device's call state (at sign-out). */
export async function resetDeviceState(): Promise<void> {}
