// Stand-in for user settings until the settings feature brings it: a lazily loaded page module
// that names what will be here.
import { Trans } from '@lingui/react/macro';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function Settings() {
  return (
    <PagePlaceholder title={<Trans>Settings</Trans>}>
      <p>
        <Trans>Your account, appearance and app settings will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
