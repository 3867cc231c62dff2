// The "dm" pane's content: the conversation with one user. It mounts the
// conversation view the client has; swapping in the full conversation view
// changes only this file.
import { PagePlaceholder } from '../../shell/ui/index.ts';
import { Trans } from '@lingui/react/macro';

export function DmPaneContent({ userId, name }: { userId: string; name: string | null }) {
  return (
    <PagePlaceholder title={<Trans>Conversation</Trans>}>
      <p>{name ? `@${name}` : userId}</p>
    </PagePlaceholder>
  );
}
