// Server administration: the members, bans and admins pages, the audit log,
// automatic moderation and the report queue.
export * from './model.ts';
export * from './requests.ts';
