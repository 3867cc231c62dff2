// Stand-in for user settings until the settings feature brings it: a lazily loaded page module
// that names what will be here, and already shows the personal emoji for "?tab=emoji" and the
// developer tabs for "?tab=bot" and "?tab=oauth2".
import { Trans } from '@lingui/react/macro';
import { useSearchParams } from 'react-router';
import { PersonalEmojiPanel } from '../expressions/index.ts';
import { PagePlaceholder } from '../shell/ui/index.ts';
import BotProfileSettings from './developer/BotProfileSettings.tsx';
import OAuth2ClientManager from './developer/OAuth2ClientManager.tsx';

export default function Settings() {
  const [params] = useSearchParams();
  if (params.get('tab') === 'emoji') {
    return (
      <PagePlaceholder title={<Trans>Emoji</Trans>}>
        <PersonalEmojiPanel />
      </PagePlaceholder>
    );
  }
  if (params.get('tab') === 'bot') {
    return (
      <PagePlaceholder title={<Trans>Bot Profile</Trans>}>
        <BotProfileSettings />
      </PagePlaceholder>
    );
  }
  if (params.get('tab') === 'oauth2') {
    return (
      <PagePlaceholder title={<Trans>OAuth2 Apps</Trans>}>
        <OAuth2ClientManager />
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
