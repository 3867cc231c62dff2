// Stand-in for a direct-message conversation until the conversations feature brings it: a lazily loaded page module
// that names what will be here.
import { useParams } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function DirectMessage() {
  const { dmId } = useParams();
  return (
    <PagePlaceholder title={<Trans>Direct message</Trans>}>
      <p>
        <Trans>The conversation will be here.</Trans>
      </p>
      {dmId ? <p className="page-placeholder__detail">{dmId}</p> : null}
    </PagePlaceholder>
  );
}
