// The server guide: the welcome heading, its text and the channels a new
// member should open first; members who may manage the server write it.
import { useEffect, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { PERMISSIONS, useHasPermission } from '../../core/permissions/index.ts';
import type { Server } from '../../core/records/index.ts';
import {
  EMPTY_GUIDE,
  fetchServerGuide,
  generateInviteCode,
  guideVisible,
  GUIDE_BODY_MAX,
  GUIDE_RESOURCES_MAX,
  GUIDE_TITLE_MAX,
  RESOURCE_DESCRIPTION_MAX,
  RESOURCE_TITLE_MAX,
  saveServerGuide,
  serverStoreState,
  type GuideResource,
  type ServerGuideRecord,
} from '../../core/servers/index.ts';
import { MessageContent } from '../../messaging/index.ts';
import { InviteCodeModal } from '../invites/index.ts';
import {
  buttonPrimary,
  buttonSecondary,
  cssUrl,
  fieldHint,
  fieldLabel,
  ServerIcon,
  showErrorToast,
  showSuccessToast,
  textArea,
  textField,
} from '../../shell/ui/index.ts';
import './guide.css';

export interface ServerGuideProps {
  serverId: string;
  serverName: string;
  onClose: () => void;
  onOpenChannel: (channelId: string) => void;
}

type Load = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; guide: ServerGuideRecord };

function sinceText(createdAt: unknown, locale: string): string | null {
  const date = typeof createdAt === 'string' ? new Date(createdAt) : null;
  if (!date || Number.isNaN(date.getTime())) return null;
  return new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric' }).format(date);
}

export function ServerGuide({ serverId, serverName, onClose, onOpenChannel }: ServerGuideProps) {
  const { i18n } = useLingui();
  const { servers, serverChannels } = useSnapshot(serverStoreState);
  const server = servers.find((s) => s.id === serverId) as Server | undefined;
  const channels = (serverChannels[serverId] ?? []) as readonly { id: string; name: string }[];
  const { can: isEditor } = useHasPermission(serverId, PERMISSIONS.MANAGE_SERVER);
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [draft, setDraft] = useState<ServerGuideRecord | null>(null);
  const [saving, setSaving] = useState(false);
  const [inviteCode, setInviteCode] = useState<string | null>(null);
  const loadRun = useRef(0);

  const fetchGuide = () => {
    const run = ++loadRun.current;
    fetchServerGuide(serverId).then(
      (guide) => run === loadRun.current && setLoad({ state: 'ready', guide }),
      () => run === loadRun.current && setLoad({ state: 'failed' }),
    );
  };
  const reload = () => {
    setLoad({ state: 'loading' });
    fetchGuide();
  };
  // Mounted once per server (the view is keyed by it); a later answer for a closed view is dropped.
  useEffect(() => {
    fetchGuide();
    return () => {
      loadRun.current += 1;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const save = async (guide: ServerGuideRecord, done: string) => {
    setSaving(true);
    const result = await saveServerGuide(serverId, guide, t`Couldn't save the server guide. Try again in a moment.`);
    setSaving(false);
    if (!result.success) {
      showErrorToast(t`Couldn't save the server guide. Try again in a moment.`);
      return;
    }
    setLoad({ state: 'ready', guide: result.guide });
    setDraft(null);
    showSuccessToast(done);
  };

  const invite = async () => {
    if (server?.inviteCode) {
      setInviteCode(server.inviteCode);
      return;
    }
    const answer = await generateInviteCode(serverId);
    if (answer.success && answer.inviteCode) setInviteCode(answer.inviteCode);
    else showErrorToast(t`Couldn't create an invite link.`);
  };

  const channelName = (id: string) => channels.find((channel) => channel.id === id)?.name;
  const banner = server?.banner || server?.bannerUrl;
  const since = sinceText(server?.createdAt, i18n.locale);
  const memberCount = server?.memberCount ?? 0;

  let body;
  if (load.state === 'loading') {
    body = (
      <p className={fieldHint}>
        <Trans>Loading…</Trans>
      </p>
    );
  } else if (load.state === 'failed') {
    body = (
      <div className="sg-guide__empty" role="alert">
        <h2>
          <Trans>Couldn't load the guide</Trans>
        </h2>
        <p>
          <Trans>The server didn't answer. This isn't about what the guide contains — try again in a moment.</Trans>
        </p>
        <button type="button" className={buttonSecondary} onClick={reload}>
          <Trans>Retry</Trans>
        </button>
      </div>
    );
  } else if (draft) {
    const setResource = (index: number, change: Partial<GuideResource>) =>
      setDraft({ ...draft, resources: draft.resources.map((entry, at) => (at === index ? { ...entry, ...change } : entry)) });
    body = (
      <form
        className="sg-guide__editor"
        data-testid="guide-editor"
        onSubmit={(event) => {
          event.preventDefault();
          void save(draft, t`Server guide saved`);
        }}
      >
        <label className="sg-check">
          <input type="checkbox" checked={draft.enabled} onChange={(event) => setDraft({ ...draft, enabled: event.target.checked })} />
          <span>
            <Trans>Show this guide to members</Trans>
            <small className={fieldHint}>
              <Trans>Off keeps it a draft. You'll still see it here; nobody else will.</Trans>
            </small>
          </span>
        </label>
        <label className={fieldLabel}>
          <Trans>Heading</Trans>
          <input
            className={textField}
            value={draft.welcome_title}
            maxLength={GUIDE_TITLE_MAX}
            placeholder={t`Welcome to ${serverName || t`the server`}`}
            onChange={(event) => setDraft({ ...draft, welcome_title: event.target.value })}
          />
        </label>
        <label className={fieldLabel}>
          <Trans>What is this place?</Trans>
          <textarea
            className={textArea}
            rows={6}
            value={draft.welcome_body}
            maxLength={GUIDE_BODY_MAX}
            placeholder={t`A couple of sentences. Markdown works here.`}
            onChange={(event) => setDraft({ ...draft, welcome_body: event.target.value })}
          />
          <small className={fieldHint}>
            <Plural value={GUIDE_BODY_MAX - draft.welcome_body.length} one="# character left" other="# characters left" />
          </small>
        </label>
        <fieldset className="sg-guide__resources">
          <legend>
            <Trans>Channels to start with</Trans>
          </legend>
          {draft.resources.map((entry, index) => (
            <div key={index} className="sg-guide__resource-edit" data-testid="guide-resource-edit">
              <select aria-label={t`Channel`} value={entry.channel_id} onChange={(event) => setResource(index, { channel_id: event.target.value })}>
                <option value="">{t`Pick a channel`}</option>
                {channels.map((channel) => (
                  <option key={channel.id} value={channel.id}>
                    #{channel.name}
                  </option>
                ))}
              </select>
              <button
                type="button"
                className={buttonSecondary}
                onClick={() => setDraft({ ...draft, resources: draft.resources.filter((_, at) => at !== index) })}
              >
                <Trans>Remove this channel</Trans>
              </button>
              <input
                className={textField}
                value={entry.title}
                maxLength={RESOURCE_TITLE_MAX}
                placeholder={t`Heading — defaults to the channel name`}
                onChange={(event) => setResource(index, { title: event.target.value })}
              />
              <input
                className={textField}
                value={entry.description}
                maxLength={RESOURCE_DESCRIPTION_MAX}
                placeholder={t`One line on what happens there`}
                onChange={(event) => setResource(index, { description: event.target.value })}
              />
            </div>
          ))}
          {draft.resources.length < GUIDE_RESOURCES_MAX && (
            <button
              type="button"
              className={buttonSecondary}
              onClick={() => setDraft({ ...draft, resources: [...draft.resources, { channel_id: '', title: '', description: '', emoji: '' }] })}
            >
              <Trans>Add a channel</Trans>
            </button>
          )}
        </fieldset>
        <div className="sg-guide__editor-actions">
          <button type="submit" className={buttonPrimary} disabled={saving}>
            {saving ? <Trans>Saving…</Trans> : <Trans>Save</Trans>}
          </button>
          <button type="button" className={buttonSecondary} disabled={saving} onClick={() => setDraft(null)}>
            <Trans>Cancel</Trans>
          </button>
        </div>
      </form>
    );
  } else if (!guideVisible(load.guide, isEditor)) {
    body = isEditor ? (
      <div className="sg-guide__empty" data-testid="guide-empty">
        <h2>
          <Trans>No guide written yet.</Trans>
        </h2>
        <p>
          <Trans>A heading, a couple of sentences, and the channels a new member should open first.</Trans>
        </p>
        <button type="button" className={buttonPrimary} onClick={() => setDraft({ ...EMPTY_GUIDE, resources: [] })}>
          <Trans>Write the guide</Trans>
        </button>
      </div>
    ) : (
      <div className="sg-guide__empty" data-testid="guide-empty">
        <h2>
          <Trans>This server hasn't written a guide.</Trans>
        </h2>
        <p>
          <Trans>Have a look through the channel list on the left in the meantime.</Trans>
        </p>
      </div>
    );
  } else {
    const guide = load.guide;
    body = (
      <div className="sg-guide__content" data-testid="guide-content">
        {isEditor && !guide.enabled && (
          <div className="sg-guide__draft" role="note" data-testid="guide-draft-notice">
            <strong>
              <Trans>Only you can see this</Trans>
            </strong>
            <p>
              <Trans>The guide is written but switched off, so members opening this page are told there isn't one.</Trans>
            </p>
            <button type="button" className={buttonPrimary} disabled={saving} onClick={() => void save({ ...guide, enabled: true }, t`Server guide saved`)}>
              {saving ? <Trans>Publishing…</Trans> : <Trans>Show it to members</Trans>}
            </button>
          </div>
        )}
        <div className="sg-guide__main">
          <h2>{guide.welcome_title}</h2>
          <MessageContent content={guide.welcome_body} surface="embed" className="sg-guide__body" />
          {guide.resources.length > 0 && (
            <section>
              <h3>
                <Trans>Resources</Trans>
              </h3>
              <ul className="sg-guide__resources-list">
                {guide.resources.map((entry, index) => (
                  <li key={entry.id ?? index}>
                    <button type="button" disabled={!entry.channel_id} onClick={() => onOpenChannel(entry.channel_id)} data-testid="guide-resource">
                      <span className="sg-guide__resource-title">{entry.title || channelName(entry.channel_id) || entry.channel_id}</span>
                      {entry.description && <span className="sg-guide__resource-text">{entry.description}</span>}
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          )}
        </div>
        <aside className="sg-guide__side">
          {banner && <div className="sg-guide__side-banner" style={{ backgroundImage: cssUrl(banner) }} />}
          {server && <ServerIcon server={server} size="md" aria-hidden />}
          <strong>{serverName}</strong>
          <span>
            <Plural value={memberCount} one="# member" other="# members" />
          </span>
          {since && <span>{t`Since ${since}`}</span>}
          {server?.description && <p>{server.description}</p>}
        </aside>
      </div>
    );
  }

  return (
    <section className="sg-guide" aria-label={t`Server Guide`} data-testid="server-guide">
      <header className="sg-guide__bar">
        <h1>
          <Trans>Server Guide</Trans>
        </h1>
        {isEditor && load.state === 'ready' && !draft && (
          <button type="button" className={buttonSecondary} onClick={() => setDraft({ ...load.guide, resources: [...load.guide.resources] })}>
            <Trans>Edit</Trans>
          </button>
        )}
        <button type="button" className="sg-close" onClick={onClose} aria-label={t`Close`}>
          <X size={18} aria-hidden />
        </button>
      </header>
      {banner && <div className="sg-guide__banner" style={{ backgroundImage: cssUrl(banner) }} />}
      <div className="sg-guide__identity">
        {server && <ServerIcon server={server} size="lg" aria-hidden />}
        <strong>{serverName}</strong>
        <button type="button" className={buttonPrimary} onClick={() => void invite()}>
          <Trans>Invite</Trans>
        </button>
      </div>
      {body}
      {inviteCode && <InviteCodeModal isOpen inviteCode={inviteCode} onClose={() => setInviteCode(null)} />}
    </section>
  );
}
