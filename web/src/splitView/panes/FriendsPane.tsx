// The "friends" pane's content: the friends panel in its pane form. It mounts
// what the client has; swapping in the full friends panel changes only this file.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../../shell/ui/index.ts';

export function FriendsPaneContent() {
  return (
    <PagePlaceholder title={<Trans>Friends</Trans>}>
      <p>
        <Trans>Who is online and in voice</Trans>
      </p>
    </PagePlaceholder>
  );
}
