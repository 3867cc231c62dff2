// What the title bar accepts when something is dropped on it: a server icon
// of the rail or a conversation row, as their own drag types (JSON) or as the
// plain-text fallback.

export const SERVER_DRAG_TYPE = 'application/x-velmor-server';
export const DM_DRAG_TYPE = 'application/x-velmor-dm';
const SERVER_TEXT = 'velmor-server:';
const DM_TEXT = 'velmor-dm:';

export type DropTarget = { serverId: string } | { userId: string } | null;

type DragData = Pick<DataTransfer, 'getData' | 'types'>;

function jsonField(data: DragData, type: string, field: string): string | null {
  try {
    const raw = data.getData(type);
    if (!raw) return null;
    const value = (JSON.parse(raw) as Record<string, unknown> | null)?.[field];
    return typeof value === 'string' && value !== '' ? value : null;
  } catch {
    return null;
  }
}

/** A drag that carries one of the two custom types (the bar lights up for these). */
export function carriesTabPayload(data: Pick<DataTransfer, 'types'>): boolean {
  const types = Array.from(data.types ?? []);
  return types.includes(SERVER_DRAG_TYPE) || types.includes(DM_DRAG_TYPE);
}

export function readDrop(data: DragData): DropTarget {
  const serverId = jsonField(data, SERVER_DRAG_TYPE, 'serverId');
  if (serverId) return { serverId };
  const userId = jsonField(data, DM_DRAG_TYPE, 'userId');
  if (userId) return { userId };
  const text = data.getData('text/plain') ?? '';
  if (text.startsWith(SERVER_TEXT) && text.length > SERVER_TEXT.length) return { serverId: text.slice(SERVER_TEXT.length) };
  if (text.startsWith(DM_TEXT) && text.length > DM_TEXT.length) return { userId: text.slice(DM_TEXT.length) };
  return null;
}
