// Stand-in for the invite landing page until the sign-in pages brings it: a lazily loaded page module
// that names what will be here.
import { useParams } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../ui/index.ts';

export default function InvitePage() {
  const { inviteCode } = useParams();
  return (
    <PagePlaceholder title={<Trans>Invite</Trans>}>
      <p>
        <Trans>Joining a server by invite will be here.</Trans>
      </p>
      {inviteCode ? <p className="page-placeholder__detail">{inviteCode}</p> : null}
    </PagePlaceholder>
  );
}
