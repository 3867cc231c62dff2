// Which layout a call shows: a screen share or more than twelve people bring the focus view,
// otherwise the grid; a layout the user chose by pinning holds until the call is down to one.

export type CallLayout = 'grid' | 'focus' | 'screen-share';

/** More participants than this turn the grid into the focus view. */
export const FOCUS_ABOVE_PARTICIPANTS = 12;

export interface LayoutInput {
  participantCount: number;
  hasScreenShare: boolean;
  layout: string;
  layoutOverride: boolean;
}

export type LayoutDecision =
  | { kind: 'reset' } // clear the focus and the hand-chosen layout
  | { kind: 'keep' }
  | { kind: 'set'; layout: CallLayout };

export function chooseLayout({ participantCount, hasScreenShare, layout, layoutOverride }: LayoutInput): LayoutDecision {
  if (participantCount <= 1 && layout === 'focus' && !hasScreenShare) return { kind: 'reset' };
  if (layoutOverride) return { kind: 'keep' };
  const wanted: CallLayout = hasScreenShare || participantCount > FOCUS_ABOVE_PARTICIPANTS ? 'focus' : 'grid';
  return wanted === layout ? { kind: 'keep' } : { kind: 'set', layout: wanted };
}

export interface FocusCandidates {
  focused: string | null;
  remoteSharer: string | null;
  localSharing: boolean;
  localId: string | null;
  firstRemote: string | null;
}

/** Who the focus view shows when it opens. */
export function focusTarget({ focused, remoteSharer, localSharing, localId, firstRemote }: FocusCandidates): string | null {
  return focused ?? remoteSharer ?? (localSharing ? localId : null) ?? firstRemote ?? localId;
}
