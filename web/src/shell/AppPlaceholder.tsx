// Stand-in for the application root until it arrives: takes the boot splash
// down once the client has mounted, and mounts the window-wide toast, dialog
// and tooltip hosts so the helpers work from the start.
import { useEffect } from 'react';
import { Trans } from '@lingui/react/macro';
import { hideBootSplash } from '../core/bootSplash.ts';
import { PagePlaceholder } from './PagePlaceholder.tsx';
import { DialogHost } from './ui/DialogHost.tsx';
import { ToastHost } from './ui/toast.tsx';
import { TooltipHost } from './ui/TooltipHost.tsx';

export function AppPlaceholder() {
  useEffect(() => {
    hideBootSplash();
  }, []);
  return (
    <>
      <PagePlaceholder title={<Trans>Velmor</Trans>}>
        <p>
          <Trans>The client is on its way.</Trans>
        </p>
      </PagePlaceholder>
      <ToastHost />
      <DialogHost />
      <TooltipHost />
    </>
  );
}
