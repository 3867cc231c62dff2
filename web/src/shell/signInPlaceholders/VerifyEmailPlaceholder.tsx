// Stand-in for e-mail verification until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function VerifyEmail() {
  return (
    <PagePlaceholder title={<Trans>Verify your e-mail</Trans>}>
      <p>
        <Trans>E-mail verification will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
