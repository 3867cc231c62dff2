// Stand-in for user settings until the settings feature brings it: a lazily loaded page module
// that names what will be here, and already shows the personal emoji for "?tab=emoji".
import { Trans } from '@lingui/react/macro';
import { useSearchParams } from 'react-router';
import { PersonalEmojiPanel } from '../expressions/index.ts';
import { PagePlaceholder } from '../shell/ui/index.ts';

export default function Settings() {
  const [params] = useSearchParams();
  if (params.get('tab') === 'emoji') {
    return (
      <PagePlaceholder title={<Trans>Emoji</Trans>}>
        <PersonalEmojiPanel />
      </PagePlaceholder>
    );
  }
  return (
    <PagePlaceholder title={<Trans>Settings</Trans>}>
      <p>
        <Trans>Your account, appearance and app settings will be here.</Trans>
      </p>
    </PagePlaceholder>
  );
}
