// What the data layer asks of the live member list. The member list arrives
// with its own issue; until then this does nothing. Its rows and range
// already live in the server store (`memberListItems`, `memberListRange`).

/** Asks for a range of the server's member list (with its loading state and answer timer). */
export function requestMemberList(_serverId: string, _range: { start: number; end: number }): void {}
