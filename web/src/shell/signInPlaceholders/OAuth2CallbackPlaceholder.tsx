// Stand-in for the sign-in return page of outside accounts until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function OAuth2Callback() {
  return (
    <PagePlaceholder title={<Trans>Signing you in</Trans>}>
      <p>
        <Trans>Signing in with an outside account will finish here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
