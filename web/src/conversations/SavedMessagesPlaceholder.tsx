// Stand-in for saved messages until the conversations feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function SavedMessages() {
  return (
    <PagePlaceholder title={<Trans>Saved messages</Trans>}>
      <p>
        <Trans>The messages you saved will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
