// Stand-in for the forgotten-password page until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function ForgotPassword() {
  return (
    <PagePlaceholder title={<Trans>Forgot your password?</Trans>}>
      <p>
        <Trans>Asking for a password reset will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
