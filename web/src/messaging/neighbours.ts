// What the message rows ask of the friends store: whether a user is blocked
// and whether one is a friend. The store arrives with its own issue and
// registers its answers here; until then nobody is blocked and nobody is a
// friend (so the spam gate applies to every other user's flagged message).
type UserCheck = (userId: string) => boolean;

let blockedCheck: UserCheck = () => false;
let friendCheck: UserCheck = () => false;

export function registerRelationshipChecks(checks: { isBlocked?: UserCheck; isFriend?: UserCheck }): void {
  if (checks.isBlocked) blockedCheck = checks.isBlocked;
  if (checks.isFriend) friendCheck = checks.isFriend;
}

export function isBlockedUser(userId: string | null | undefined): boolean {
  return Boolean(userId) && blockedCheck(userId!);
}

export function isFriend(userId: string | null | undefined): boolean {
  return Boolean(userId) && friendCheck(userId!);
}
