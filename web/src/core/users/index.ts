// Platform ban status and the small user badges: public module.
export { isPlatformBanned, requestBanStatus, setBanStatus, useIsPlatformBanned } from './banStatus.ts';
export { BannedNotice } from './BannedNotice.tsx';
export { ServerTagBadge, type ServerTag } from './ServerTagBadge.tsx';
