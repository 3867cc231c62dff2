// Stand-in for a user profile until the settings feature brings it: a lazily loaded page module
// that names what will be here.
import { useParams } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function ProfilePage() {
  const { userId } = useParams();
  return (
    <PagePlaceholder title={<Trans>Profile</Trans>}>
      <p>
        <Trans>The user's profile will be here.</Trans>
      </p>
      {userId ? <p className="page-placeholder__detail">{userId}</p> : null}
    </PagePlaceholder>
  );
}
