// The data layer's small helpers: dates, the new-session cache check and window focus.
export * from './cacheManager.ts';
export * from './dates.ts';
export * from './windowFocus.ts';
