// The "dm" pane's content: the conversation with one user, the same view the
// "/dm/<user>" route shows.
import DirectMessage from '../../conversations/dm/DirectMessage.tsx';

export function DmPaneContent({ userId }: { userId: string; name: string | null }) {
  return <DirectMessage dmUserId={userId} />;
}
