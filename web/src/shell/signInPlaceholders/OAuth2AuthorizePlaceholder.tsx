// Stand-in for the app authorisation page until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function OAuth2Authorize() {
  return (
    <PagePlaceholder title={<Trans>Authorise an app</Trans>}>
      <p>
        <Trans>Granting an app access to your account will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
