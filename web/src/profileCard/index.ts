// The user profile card and what goes with it: the member name colour and
// badge rules, the moderation capability rule, the time-out dialog and the
// platform report dialog.
export { UserProfileCard, type CardUser, type UserProfileCardProps } from './UserProfileCard.tsx';
export { useProfileCard, type ProfileCardOptions } from './useProfileCard.tsx';
export { TimeoutMemberDialog, type TimeoutMemberDialogProps } from './TimeoutMemberDialog.tsx';
export { ReportUserModal, type ReportUserModalProps } from './ReportUserModal.tsx';
export {
  getMemberModerationCapabilities,
  getMemberNameColor,
  getMemberRoleBadge,
  roleNameColor,
  type ModerationCapabilities,
  type RoleBadge,
} from './memberRules.ts';
export { birthdayText, cardPlacement, memberSinceText, type CardPosition } from './cardRules.ts';
export {
  ActivityBlock,
  activityElapsed,
  activityOf,
  AvatarDecoration,
  currentActivity,
  primaryTagOf,
  ProfileEffect,
  RecentActivityList,
  recentActivitiesOf,
  SocialLinkList,
  socialLinksOf,
  type Activity,
} from './profileDetails.tsx';
