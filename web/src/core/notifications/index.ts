// Notification preferences: levels, server defaults and mutes.
export * from './preferences.ts';
