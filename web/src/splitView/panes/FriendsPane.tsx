// The "friends" pane's content: the friends panel in its pane form.
import { FriendsPanel } from '../../friends/FriendsPanel.tsx';

export function FriendsPaneContent() {
  return <FriendsPanel variant="pane" />;
}
