// The data layer's small helpers: dates, the new-session cache check, window focus and modules loaded on first use.
export * from './cacheManager.ts';
export * from './dates.ts';
export * from './onDemand.ts';
export * from './windowFocus.ts';
