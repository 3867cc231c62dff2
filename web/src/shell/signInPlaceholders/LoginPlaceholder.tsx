// Stand-in for the sign-in page until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function Login() {
  return (
    <PagePlaceholder title={<Trans>Sign in</Trans>}>
      <p>
        <Trans>Signing in will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
