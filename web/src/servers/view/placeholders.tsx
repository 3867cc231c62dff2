// Stand-ins for what the server view shows once later features arrive: the
// content of the kinds that get views of their own, the server guide and the
// channels-and-roles browser. Each names what will be there.
import type { ReactNode } from 'react';
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../../shell/ui/index.ts';

export function KindPlaceholder({ type, name }: { type: string; name: string }) {
  let title: ReactNode;
  switch (type) {
    case 'tasks':
      title = <Trans>Tasks</Trans>;
      break;
    default:
      title = type;
  }
  return (
    <PagePlaceholder title={title}>
      <p>
        <Trans>The view of #{name} arrives with its feature.</Trans>
      </p>
    </PagePlaceholder>
  );
}
