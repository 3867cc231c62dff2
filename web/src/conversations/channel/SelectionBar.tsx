// The bulk selection bar of a channel: the count, "All", "Delete" (one request for the whole
// selection) and cancelling, also with Escape.
import { useEffect } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { plural } from '@lingui/core/macro';
import { bulkDeleteMessages } from '../../core/messageOps/index.ts';
import { exitSelectionMode, selectAll, useMessageSelection } from '../../messaging/index.ts';
import { buttonDanger, buttonSecondary, showConfirm, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';

export function SelectionBar({ channelId, serverId, messageIds }: { channelId: string; serverId: string; messageIds: readonly string[] }) {
  const { t: tr } = useLingui();
  const selection = useMessageSelection();
  const active = selection.active && selection.channelId === channelId;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') exitSelectionMode();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
  useEffect(() => () => exitSelectionMode(), [channelId]);
  if (!active) return null;
  const count = selection.selectedIds.size;
  const remove = async () => {
    const ids = [...selection.selectedIds];
    const asked = await showConfirm(plural(ids.length, { one: 'Delete # message?', other: 'Delete # messages?' }), tr`This cannot be undone.`, tr`Delete`);
    if (!asked.isConfirmed) return;
    try {
      const deleted = await bulkDeleteMessages(channelId, serverId, ids);
      showSuccessToast(plural(deleted.length, { one: 'Deleted # message', other: 'Deleted # messages' }));
      exitSelectionMode();
    } catch {
      showErrorToast(tr`Failed to delete messages`);
    }
  };
  return (
    <div className="chan-bar chan-bar--select" data-testid="selection-bar">
      <span>{count === 0 ? <Trans>Select messages</Trans> : <Trans>{count} selected</Trans>}</span>
      <button type="button" className={buttonSecondary} onClick={() => selectAll(messageIds)}>
        <Trans>All</Trans>
      </button>
      <button type="button" className={buttonDanger} disabled={count === 0} onClick={() => void remove()}>
        <Trans>Delete</Trans>
      </button>
      <button type="button" className={buttonSecondary} onClick={exitSelectionMode}>
        <Trans>Cancel selection (Esc)</Trans>
      </button>
    </div>
  );
}
