// What a pane shows, its id, and the drag data that carries a pane into the
// split view or the workspace.

/** What the split-view workspace opens beside the page. */
export type PaneSpec =
  | { kind: 'channel'; serverId: string; channelId: string }
  | { kind: 'dm'; userId: string; username?: string | null }
  | { kind: 'pins'; serverId: string; channelId: string }
  | { kind: 'friends' }
  | { kind: 'notes' };

export type PaneKind = PaneSpec['kind'];
export type SplitDirection = 'left' | 'right' | 'above' | 'below';

export const MAIN_PANE_ID = 'main';

export const CHANNEL_DRAG_TYPE = 'application/x-velmor-channel';
export const DM_DRAG_TYPE = 'application/x-velmor-dm';
export const WIDGET_DRAG_TYPE = 'application/x-velmor-widget';
export const SPLIT_DRAG_TYPES = [CHANNEL_DRAG_TYPE, DM_DRAG_TYPE, WIDGET_DRAG_TYPE] as const;

export function paneIdOf(spec: PaneSpec): string {
  switch (spec.kind) {
    case 'channel':
      return `channel:${spec.channelId}`;
    case 'dm':
      return `dm:${spec.userId}`;
    case 'pins':
      return `pins:${spec.channelId}`;
    default:
      return spec.kind;
  }
}

const text = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** A `PaneSpec` from untrusted data (drag data, a stored layout), or null. */
export function parseSpec(value: unknown): PaneSpec | null {
  if (typeof value !== 'object' || value === null) return null;
  const raw = value as Record<string, unknown>;
  switch (raw.kind) {
    case 'channel':
    case 'pins':
      return text(raw.serverId) && text(raw.channelId) ? { kind: raw.kind, serverId: raw.serverId, channelId: raw.channelId } : null;
    case 'dm':
      return text(raw.userId) ? { kind: 'dm', userId: raw.userId } : null;
    case 'friends':
    case 'notes':
      return { kind: raw.kind };
    default:
      return null;
  }
}

function json(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return null;
  }
}

/** Whether a drag carries one of the three pane types. */
export function isSplitDrag(types: readonly string[] | DOMStringList | null | undefined): boolean {
  if (!types) return false;
  return SPLIT_DRAG_TYPES.some((type) => Array.from(types as ArrayLike<string>).includes(type));
}

/** The pane a drop carries: the channel type first, then the conversation type, then the widget type; unreadable data gives null. */
export function specFromDrop(read: (type: string) => string): PaneSpec | null {
  const channel = json(read(CHANNEL_DRAG_TYPE) || 'null');
  if (channel) return parseSpec({ ...(channel as object), kind: 'channel' });
  const dm = json(read(DM_DRAG_TYPE) || 'null');
  if (dm) return parseSpec({ ...(dm as object), kind: 'dm' });
  return parseSpec(json(read(WIDGET_DRAG_TYPE) || 'null'));
}
