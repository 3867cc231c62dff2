// Stand-in for the application root until it arrives: takes the boot splash
// down once the client has mounted.
import { useEffect } from 'react';
import { Trans } from '@lingui/react/macro';
import { hideBootSplash } from '../core/bootSplash.ts';
import { PagePlaceholder } from './PagePlaceholder.tsx';

export function AppPlaceholder() {
  useEffect(() => {
    hideBootSplash();
  }, []);
  return (
    <PagePlaceholder title={<Trans>Velmor</Trans>}>
      <p>
        <Trans>The client is on its way.</Trans>
      </p>
    </PagePlaceholder>
  );
}
