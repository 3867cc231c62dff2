// Stand-in for the password reset page until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function ResetPassword() {
  return (
    <PagePlaceholder title={<Trans>Reset your password</Trans>}>
      <p>
        <Trans>Choosing a new password will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
