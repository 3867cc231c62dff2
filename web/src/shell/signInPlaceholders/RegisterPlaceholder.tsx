// Stand-in for the registration page until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function Register() {
  return (
    <PagePlaceholder title={<Trans>Create an account</Trans>}>
      <p>
        <Trans>Registration will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
