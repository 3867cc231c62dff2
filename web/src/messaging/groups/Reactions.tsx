// The reaction pills under a message, with the list of who reacted on hover
// and the trailing "Add Reaction" button.
import { memo, useState } from 'react';
import { SmilePlus } from 'lucide-react';
import { useLingui } from '@lingui/react/macro';
import type { Message, ReactionMap } from '../../core/records/index.ts';
import { preloadEmojiCatalogue } from '../../core/emoji/index.ts';
import { cx } from '../../shell/ui/index.ts';
import { CustomEmoji } from '../markdown/pills.tsx';
import { customReaction, reactionLabel, reactionViews, type ReactionView } from './reactions.ts';

export interface MessageReactionsProps {
  message: Message;
  userId: string | null;
  onReaction: (messageId: string, reaction: string | null, hasReacted?: boolean) => void;
  canAddReactions?: boolean;
  batchMap?: ReactionMap;
}

function ReactionEmoji({ type }: { type: string }) {
  const custom = customReaction(type);
  if (!custom) return <span className="mg-reaction-emoji">{type}</span>;
  return <CustomEmoji id={custom.id} name={custom.name} />;
}

function Pill({ view, messageId, onReaction }: { view: ReactionView; messageId: string; onReaction: MessageReactionsProps['onReaction'] }) {
  const { t } = useLingui();
  const [hover, setHover] = useState(false);
  const label = reactionLabel(view.type);
  const tip = view.hasReacted ? t`Click to remove your ${label} reaction` : t`Click to add ${label} reaction`;
  return (
    <span className="mg-reaction-wrap" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)}>
      <button
        type="button"
        className={cx('mg-reaction', view.hasReacted && 'mg-reaction-mine')}
        aria-pressed={view.hasReacted}
        aria-label={tip}
        title={tip}
        data-testid="reaction"
        data-reaction={view.type}
        onClick={(event) => {
          event.stopPropagation();
          onReaction(messageId, view.type, view.hasReacted);
        }}
      >
        <ReactionEmoji type={view.type} />
        <span className="mg-reaction-count" key={view.count} data-testid="reaction-count">
          {view.count}
        </span>
      </button>
      {hover ? (
        <span className="mg-reaction-list" role="tooltip">
          <span className="mg-reaction-list-head">
            <ReactionEmoji type={view.type} /> {view.count}
          </span>
          {view.userNames.map((name, index) => (
            <span key={view.users[index]} className="mg-reaction-user">
              {name}
              {view.hasReacted && name === t`You` ? ` ${t`(You)`}` : ''}
            </span>
          ))}
        </span>
      ) : null}
    </span>
  );
}

export const MessageReactions = memo(function MessageReactions({ message, userId, onReaction, canAddReactions = true, batchMap }: MessageReactionsProps) {
  const { t } = useLingui();
  const views = reactionViews(message, batchMap, userId);
  if (views.length === 0) return null;
  return (
    <div className="mg-reactions" data-testid="reactions">
      {views.map((view) => (
        <Pill key={view.type} view={view} messageId={message.id} onReaction={onReaction} />
      ))}
      <button
        type="button"
        className="mg-reaction mg-reaction-add"
        disabled={!canAddReactions}
        title={canAddReactions ? t`Add Reaction` : t`You don't have permission to add reactions`}
        aria-label={t`Add Reaction`}
        onPointerEnter={canAddReactions ? preloadEmojiCatalogue : undefined}
        onFocus={canAddReactions ? preloadEmojiCatalogue : undefined}
        onClick={(event) => {
          event.stopPropagation();
          onReaction(message.id, null);
        }}
      >
        <SmilePlus size={16} aria-hidden="true" />
      </button>
    </div>
  );
});
