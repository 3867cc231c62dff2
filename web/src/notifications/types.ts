// Shapes shared by the notification modules.

/** The notification permission; "unknown" where there is no notification facility. */
export type PermissionStatus = 'granted' | 'denied' | 'default' | 'unknown';
