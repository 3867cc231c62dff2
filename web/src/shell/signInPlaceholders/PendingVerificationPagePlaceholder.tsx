// Stand-in for the blocked-account page until the sign-in pages bring it: a
// lazily loaded page module that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function PendingVerificationPage({ reason, underage }: { reason: string; underage: boolean }) {
  return (
    <PagePlaceholder title={<Trans>Your account is on hold</Trans>}>
      <p>
        {reason === 'account_disabled' ? <Trans>This account has been disabled.</Trans> : <Trans>This account is waiting for verification.</Trans>}
      </p>
      {underage ? (
        <p>
          <Trans>The account does not meet the minimum age.</Trans>
        </p>
      ) : null}
    </PagePlaceholder>
  );
}
