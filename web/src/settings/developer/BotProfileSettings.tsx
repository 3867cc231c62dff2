// "Bot Profile": converting the account into a bot, its API key and
// development invite token, its public profile and requested permissions, and
// its review for the public bot directory.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Copy, Eye, EyeOff } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { API_BACKEND, ApiError, apiErrorMessage } from '../../core/backend/index.ts';
import {
  botCategories,
  botService,
  convertToBot,
  generateBotApiKey,
  loadOwnProfile,
  maskApiKey,
  maskDevToken,
  resubmitBot,
  updateBotProfile,
  type BotCategory,
  type DevToken,
} from '../../core/bots/index.ts';
import { logger } from '../../core/logger.ts';
import { PERMISSION_NAMES, PERMISSIONS, type PermissionName } from '../../core/permissions/index.ts';
import { buttonPrimary, buttonSecondary, fieldHint, fieldLabel, iconButton, Modal, showErrorToast, showSuccessToast, textArea, textField } from '../../shell/ui/index.ts';
import { CategoryChecks } from './CategoryChecks.tsx';
import '../../servers/bots/bots.css';

const log = logger('BotProfileSettings');

export const BOT_REQUESTABLE_PERMISSIONS: readonly PermissionName[] = [
  'VIEW_CHANNELS', 'CREATE_INVITE', 'MANAGE_CHANNELS', 'MANAGE_ROLES', 'MANAGE_SERVER', 'KICK_MEMBERS', 'BAN_MEMBERS', 'ADMINISTRATOR',
  'SEND_MESSAGES', 'READ_MESSAGE_HISTORY', 'EMBED_LINKS', 'ATTACH_FILES', 'ADD_REACTIONS', 'USE_EXTERNAL_EMOJIS', 'CONNECT', 'SPEAK',
  'MUTE_MEMBERS', 'DEAFEN_MEMBERS', 'MOVE_MEMBERS', 'USE_VOICE_ACTIVITY', 'PRIORITY_SPEAKER', 'USE_CAMERA', 'SCREEN_SHARE', 'READ_TASKS',
  'CREATE_TASKS', 'READ_THREADS', 'CREATE_THREADS', 'READ_EVENTS', 'CREATE_EVENTS', 'BYPASS_SLOWMODE',
];

type ReviewState = 'approved' | 'rejected' | 'pending' | 'unapplied';

export interface BotProfile {
  botName: string;
  botDescription: string;
  botVersion: string;
  botWebsite: string;
  botSupportServer: string;
  botDashboardUrl: string;
  botCategories: string[];
  botPublic: boolean;
  botDeveloper: string;
  botRequestedPermissions: number;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function categoriesOf(value: unknown): string[] {
  if (Array.isArray(value)) return value.filter((item): item is string => typeof item === 'string');
  if (typeof value === 'string') {
    try {
      return categoriesOf(JSON.parse(value));
    } catch {
      return [];
    }
  }
  return [];
}

export function profileOf(raw: Record<string, unknown>): BotProfile {
  return {
    botName: text(raw.botName),
    botDescription: text(raw.botDescription),
    botVersion: text(raw.botVersion) || '1.0.0',
    botWebsite: text(raw.botWebsite),
    botSupportServer: text(raw.botSupportServer),
    botDashboardUrl: text(raw.botDashboardUrl),
    botCategories: categoriesOf(raw.botCategories),
    botPublic: raw.botPublic === true,
    botDeveloper: text(raw.botDeveloper),
    botRequestedPermissions: typeof raw.botRequestedPermissions === 'number' ? raw.botRequestedPermissions : Number(raw.botRequestedPermissions) || 0,
  };
}

export function reviewStateOf(raw: Record<string, unknown>): ReviewState {
  const state = raw.botReviewState;
  if (state === 'approved' || state === 'rejected' || state === 'pending') return state;
  return raw.botVerified === true ? 'approved' : 'unapplied';
}

interface Blocked {
  serverCount: number;
  servers: { id: string; name?: string; owned?: boolean }[];
  friendCount: number;
}

function ConvertNotes() {
  return (
    <ul className="bt-muted">
      <li>
        <Trans>• This cannot be undone — a bot account can't become a user account again</Trans>
      </li>
      <li>
        <Trans>• You must leave every server and remove every friend first</Trans>
      </li>
      <li>
        <Trans>• Afterwards this account works only through the bot API: no invite links, no direct messages as a user</Trans>
      </li>
      <li>
        <Trans>• A server admin adds your bot from Server Settings → Bots</Trans>
      </li>
      <li>
        <Trans>• You'll receive an API key to authenticate your bot</Trans>
      </li>
    </ul>
  );
}

export default function BotProfileSettings() {
  const { t: tr } = useLingui();
  const { user } = useSnapshot(authState);
  const userId = user?.id ?? '';
  const [loading, setLoading] = useState(true);
  const [isBot, setIsBot] = useState(false);
  const [apiKey, setApiKey] = useState<string | null>(null);
  const [showKey, setShowKey] = useState(false);
  const [review, setReview] = useState<ReviewState>('unapplied');
  const [reason, setReason] = useState<string | null>(null);
  const [profile, setProfile] = useState<BotProfile>(() => profileOf({}));
  const [categories, setCategories] = useState<BotCategory[]>([]);
  const [devToken, setDevToken] = useState<DevToken | null>(null);
  const [showToken, setShowToken] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [converting, setConverting] = useState<{ dashboard: string; blocked: Blocked | null } | null>(null);

  const loadToken = async () => {
    try {
      setDevToken(await botService.getDevToken());
    } catch (error) {
      log.error('Error loading dev token:', error);
    }
  };

  useEffect(() => {
    if (!userId) return;
    let alive = true;
    (async () => {
      try {
        const raw = await loadOwnProfile(userId);
        if (!alive) return;
        const bot = raw.isBot === true;
        setIsBot(bot);
        if (bot) {
          setProfile(profileOf(raw));
          setApiKey(text(raw.BotApiKey) || null);
          const state = reviewStateOf(raw);
          setReview(state);
          setReason(text(raw.botRejectionReason) || null);
          if (state !== 'approved') await loadToken();
        }
      } catch (error) {
        log.error('Error loading bot settings:', error);
        if (alive) setIsBot(user?.isBot === true);
      }
      if (alive) setLoading(false);
    })();
    botCategories()
      .then((list) => alive && setCategories(list))
      .catch((error: unknown) => log.error('Error loading bot categories:', error));
    return () => {
      alive = false;
    };
  }, [userId]); // eslint-disable-line react-hooks/exhaustive-deps

  const run = async (name: string, work: () => Promise<void>) => {
    setBusy(name);
    try {
      await work();
    } finally {
      setBusy(null);
    }
  };

  const regenerateKey = () =>
    run('key', async () => {
      try {
        setApiKey(await generateBotApiKey());
        showSuccessToast(t`New API key generated successfully!`);
      } catch (error) {
        log.error('Error generating API key:', error);
        showErrorToast(apiErrorMessage(error, t`Failed to generate API key`));
      }
    });

  const convert = () =>
    run('convert', async () => {
      if (!converting) return;
      try {
        const answer = await convertToBot(converting.dashboard);
        setIsBot(true);
        setReview('pending');
        setProfile(profileOf(answer ?? {}));
        setConverting(null);
        showSuccessToast(t`Account converted to bot successfully!`);
        try {
          setApiKey(await generateBotApiKey());
        } catch (error) {
          log.error('Error generating API key:', error);
        }
        await loadToken();
      } catch (error) {
        log.error('Error converting to bot:', error);
        const body = error instanceof ApiError ? (error.body as Record<string, unknown> | undefined) : undefined;
        if (body?.type === 'bot_conversion_blocked') {
          setConverting({
            ...converting,
            blocked: {
              serverCount: Number(body.serverCount) || 0,
              servers: Array.isArray(body.servers) ? (body.servers as Blocked['servers']) : [],
              friendCount: Number(body.friendCount) || 0,
            },
          });
        } else {
          showErrorToast(apiErrorMessage(error, t`Failed to convert to bot account`));
        }
      }
    });

  const submitReview = () =>
    run('review', async () => {
      const was = review;
      try {
        await resubmitBot();
        setReview('pending');
        setReason(null);
        showSuccessToast(was === 'rejected' ? t`Bot resubmitted for review` : t`Bot submitted for review`);
      } catch (error) {
        log.error('Error submitting bot:', error);
        showErrorToast(apiErrorMessage(error, t`Failed to submit`));
      }
    });

  const makeToken = () =>
    run('token', async () => {
      try {
        setDevToken(await botService.createDevToken());
        setShowToken(true);
        showSuccessToast(t`Development token generated`);
      } catch (error) {
        log.error('Error generating dev token:', error);
        showErrorToast(apiErrorMessage(error, t`Failed to generate token`));
      }
    });

  const revokeToken = () =>
    run('revoke', async () => {
      try {
        await botService.revokeDevToken();
        setDevToken((old) => (old ? { ...old, token: null, createdAt: null, expiresAt: null, expired: false } : old));
        showSuccessToast(t`Development token revoked`);
      } catch (error) {
        log.error('Error revoking dev token:', error);
        showErrorToast(apiErrorMessage(error, t`Failed to revoke token`));
      }
    });

  const saveProfile = () =>
    run('profile', async () => {
      try {
        await updateBotProfile({ ...profile });
        showSuccessToast(t`Bot profile updated successfully!`);
      } catch (error) {
        log.error('Error updating bot profile:', error);
        showErrorToast(apiErrorMessage(error, t`Failed to update bot profile`));
      }
    });

  const copy = async (value: string, done: string) => {
    try {
      await navigator.clipboard.writeText(value);
      showSuccessToast(done);
    } catch {
      showErrorToast(t`Failed to copy to clipboard`);
    }
  };

  const field = (key: keyof BotProfile, label: string, placeholder = '', hint?: string) => (
    <label className="bt-stack" style={{ gap: 4 }}>
      <span className={fieldLabel}>{label}</span>
      <input className={textField} value={String(profile[key] ?? '')} placeholder={placeholder} onChange={(event) => setProfile({ ...profile, [key]: event.target.value })} />
      {hint ? <span className={fieldHint}>{hint}</span> : null}
    </label>
  );

  if (loading) {
    return (
      <div className="bt-stack" aria-busy="true" data-testid="bot-profile-settings">
        {[0, 1, 2].map((i) => (
          <div key={i} className="bt-card" style={{ height: 40 }} />
        ))}
      </div>
    );
  }

  if (!isBot) {
    const blocked = converting?.blocked;
    const more = blocked ? blocked.serverCount - blocked.servers.length : 0;
    return (
      <div className="bt-stack" data-testid="bot-profile-settings">
        <section className="bt-card bt-stack" style={{ display: 'flex' }}>
          <h3>
            <Trans>Convert to Bot Account</Trans>
          </h3>
          <p>
            <Trans>
              Convert your user account to a bot account to access the Velmor Bot API. This will allow your account to be invited to servers as a bot and use bot-specific features.
            </Trans>
          </p>
          <strong>
            <Trans>Important Notes:</Trans>
          </strong>
          <ConvertNotes />
          <button type="button" className={buttonPrimary} onClick={() => setConverting({ dashboard: '', blocked: null })}>
            <Trans>Convert to Bot Account</Trans>
          </button>
        </section>
        {converting ? (
          <Modal
            isOpen
            onClose={() => busy !== 'convert' && setConverting(null)}
            dismissable={busy !== 'convert'}
            title={tr`Convert to Bot Account`}
            footer={
              <>
                <button type="button" className={buttonSecondary} disabled={busy === 'convert'} onClick={() => setConverting(null)}>
                  <Trans>Cancel</Trans>
                </button>
                <button type="button" className={buttonPrimary} disabled={busy === 'convert'} onClick={() => void convert()}>
                  {busy === 'convert' ? <Trans>Converting...</Trans> : <Trans>Convert to Bot Account</Trans>}
                </button>
              </>
            }
          >
            <div className="bt-stack">
              <p>
                <Trans>Are you sure you want to convert this account to a bot? This action cannot be easily undone.</Trans>
              </p>
              <label className="bt-stack" style={{ gap: 4 }}>
                <span className={fieldLabel}>
                  <Trans>Dashboard URL (Optional)</Trans>
                </span>
                <input className={textField} value={converting.dashboard} onChange={(event) => setConverting({ ...converting, dashboard: event.target.value })} />
                <span className={fieldHint}>
                  <Trans>Optional: Provide a URL to your bot's configuration dashboard. This will be shown as a "Configure" link in server bot management.</Trans>
                </span>
              </label>
              <ConvertNotes />
              {blocked ? (
                <div className="bt-banner" role="alert" data-testid="conversion-blocked">
                  <strong>
                    <Trans>Clear these first</Trans>
                  </strong>
                  {blocked.serverCount > 0 ? (
                    <>
                      <p>{tr`Leave or delete ${blocked.serverCount} server(s):`}</p>
                      <ul>
                        {blocked.servers.map((server) => (
                          <li key={server.id}>
                            {server.name || server.id}
                            {server.owned ? ` — ${tr`you own this one; transfer or delete it`}` : null}
                          </li>
                        ))}
                      </ul>
                      {more > 0 ? <p>{tr`…and ${more} more`}</p> : null}
                    </>
                  ) : null}
                  {blocked.friendCount > 0 ? <p>{tr`Remove ${blocked.friendCount} friend(s) from your friends list.`}</p> : null}
                </div>
              ) : null}
            </div>
          </Modal>
        ) : null}
      </div>
    );
  }

  const expiry = devToken?.expiresAt ? new Date(devToken.expiresAt).toLocaleString() : '';
  return (
    <div className="bt-stack" data-testid="bot-profile-settings">
      <section className="bt-card" style={{ display: 'block' }} data-testid="bot-review">
        {review === 'unapplied' ? (
          <>
            <h3>
              <Trans>Apply for verification</Trans>
            </h3>
            <p>
              <Trans>Bot verification is new on Velmor. To get listed in the public bot directory, complete your bot profile below and submit it for staff review.</Trans>
            </p>
            <button type="button" className={buttonPrimary} disabled={busy === 'review'} onClick={() => void submitReview()}>
              {busy === 'review' ? <Trans>Submitting…</Trans> : <Trans>Apply for review</Trans>}
            </button>
          </>
        ) : review === 'approved' ? (
          <>
            <h3>
              <Trans>Verified by Velmor staff</Trans>
            </h3>
            <p>
              <Trans>Your bot is approved and shows up in the public bot directory. Anyone can find and add it to their servers.</Trans>
            </p>
          </>
        ) : review === 'rejected' ? (
          <>
            <h3>
              <Trans>Application not approved</Trans>
            </h3>
            <p>
              <Trans>Your bot wasn't verified this round. It still works for servers that already added it, but it won't appear in discovery until it's reviewed again.</Trans>
            </p>
            {reason ? (
              <p>
                <strong>
                  <Trans>Reason from staff</Trans>
                </strong>{' '}
                {reason}
              </p>
            ) : null}
            <button type="button" className={buttonPrimary} disabled={busy === 'review'} onClick={() => void submitReview()}>
              {busy === 'review' ? <Trans>Resubmitting…</Trans> : <Trans>Resubmit for review</Trans>}
            </button>
          </>
        ) : (
          <>
            <h3>
              <Trans>Awaiting verification</Trans>
            </h3>
            <p>
              <Trans>An admin will review your bot soon. Until then it works fine for testing, but it won't appear in the public bot directory.</Trans>
            </p>
          </>
        )}
      </section>

      <section className="bt-stack">
        <div className="bt-row">
          <div className="bt-grow">
            <h3>
              <Trans>Bot API Key</Trans>
            </h3>
            <p className="bt-muted">
              <Trans>Use this key to authenticate your bot with the Velmor API</Trans>
            </p>
          </div>
          {apiKey ? (
            <button type="button" className={buttonSecondary} disabled={busy === 'key'} onClick={() => void regenerateKey()}>
              {busy === 'key' ? <Trans>Generating...</Trans> : <Trans>Regenerate</Trans>}
            </button>
          ) : null}
        </div>
        {apiKey ? (
          <>
            <span className={fieldLabel}>
              <Trans>API Key</Trans>
            </span>
            <div className="bt-row">
              <code className="bt-mono bt-grow" data-testid="bot-api-key">
                {showKey ? apiKey : maskApiKey(apiKey)}
              </code>
              <button type="button" className={iconButton} aria-label={showKey ? tr`Hide` : tr`Show`} onClick={() => setShowKey(!showKey)}>
                {showKey ? <EyeOff size={16} /> : <Eye size={16} />}
              </button>
              <button type="button" className={iconButton} aria-label={tr`Copy API key`} onClick={() => void copy(apiKey, t`API key copied to clipboard!`)}>
                <Copy size={16} />
              </button>
            </div>
            <div className="bt-warning">
              <strong>
                <Trans>Keep this key private.</Trans>
              </strong>{' '}
              <Trans>Anyone with it can control your bot — never share it publicly or commit it to version control.</Trans>
            </div>
          </>
        ) : (
          <div className="bt-row">
            <span className="bt-grow bt-muted">
              <Trans>No API key generated yet</Trans>
            </span>
            <button type="button" className={buttonPrimary} disabled={busy === 'key'} onClick={() => void regenerateKey()}>
              <Trans>Generate API Key</Trans>
            </button>
          </div>
        )}
      </section>

      {review !== 'approved' ? (
        <section className="bt-stack" data-testid="bot-dev-token">
          <h3>
            <Trans>Development invite token</Trans>
          </h3>
          <p className="bt-muted">
            <Trans>Add this bot to a test server without waiting for review</Trans>
          </p>
          {devToken?.token ? (
            <>
              <span className={fieldLabel}>
                <Trans>Token</Trans>
              </span>
              <div className="bt-row">
                <code className="bt-mono bt-grow" data-testid="bot-dev-token-value">
                  {showToken ? devToken.token : maskDevToken(devToken.token)}
                </code>
                <button type="button" className={iconButton} aria-label={showToken ? tr`Hide` : tr`Show`} onClick={() => setShowToken(!showToken)}>
                  {showToken ? <EyeOff size={16} /> : <Eye size={16} />}
                </button>
                <button type="button" className={iconButton} aria-label={tr`Copy token`} onClick={() => void copy(devToken.token!, t`Token copied to clipboard`)}>
                  <Copy size={16} />
                </button>
              </div>
              <p className="bt-muted">
                {tr`${devToken.usedSlots} of ${devToken.maxServers} servers used`} · {devToken.expired ? tr`Expired — regenerate to keep testing` : tr`Expires ${expiry}`}
              </p>
              <div className="bt-row">
                <button type="button" className={buttonSecondary} disabled={busy !== null} onClick={() => void revokeToken()}>
                  <Trans>Revoke token</Trans>
                </button>
                <button type="button" className={buttonSecondary} disabled={busy !== null} onClick={() => void makeToken()}>
                  <Trans>Regenerate</Trans>
                </button>
              </div>
              <div className="bt-warning">
                <strong>
                  <Trans>Only hand this to people you trust.</Trans>
                </strong>{' '}
                <Trans>
                  Anyone with it can add your bot to a server they administer, with the permissions they choose. It stops working when your bot is approved — after that, servers add it from
                  the bot browser.
                </Trans>
              </div>
            </>
          ) : (
            <div className="bt-stack">
              <strong>
                <Trans>No development token</Trans>
              </strong>
              <p className="bt-muted">
                <Trans>Generate one and give it to a server admin — they paste it under Server Settings → Bots to add your bot before it has been reviewed.</Trans>
              </p>
              <button type="button" className={buttonPrimary} disabled={busy === 'token'} onClick={() => void makeToken()}>
                {busy === 'token' ? <Trans>Generating…</Trans> : <Trans>Generate token</Trans>}
              </button>
            </div>
          )}
        </section>
      ) : null}

      <section className="bt-stack">
        <h3>
          <Trans>Bot Profile & Metadata</Trans>
        </h3>
        {field('botName', tr`Bot Name`, tr`My Awesome Bot`)}
        {field('botVersion', tr`Version`)}
        <label className="bt-stack" style={{ gap: 4 }}>
          <span className={fieldLabel}>
            <Trans>Description</Trans>
          </span>
          <textarea
            className={textArea}
            value={profile.botDescription}
            placeholder={tr`Brief description of what your bot does`}
            onChange={(event) => setProfile({ ...profile, botDescription: event.target.value })}
          />
        </label>
        {field('botWebsite', tr`Website`)}
        {field('botSupportServer', tr`Support Server`, tr`Support server invite code`)}
        {field(
          'botDashboardUrl',
          tr`Dashboard URL`,
          '',
          tr`Optional: URL to your bot's configuration dashboard. This will be used as the "Configure" link when users manage your bot in their servers.`,
        )}
        <CategoryChecks categories={categories} chosen={profile.botCategories} onChange={(botCategories) => setProfile({ ...profile, botCategories })} />
        <span className={fieldLabel}>
          <Trans>Requested Permissions</Trans>
        </span>
        <p className={fieldHint}>
          <Trans>What your bot asks for when invited. Server admins see and approve these on the invite consent screen.</Trans>
        </p>
        <div className="bt-row bt-row--wrap">
          {BOT_REQUESTABLE_PERMISSIONS.map((name) => {
            const bit = PERMISSIONS[name];
            const on = (BigInt(profile.botRequestedPermissions) & BigInt(bit)) !== 0n;
            return (
              <label key={name} className="bt-perm">
                <input
                  type="checkbox"
                  checked={on}
                  onChange={() => setProfile({ ...profile, botRequestedPermissions: Number(BigInt(profile.botRequestedPermissions) ^ BigInt(bit)) })}
                />
                {PERMISSION_NAMES[name] ?? tr`Permission ${bit}`}
              </label>
            );
          })}
        </div>
        <button type="button" className={buttonPrimary} disabled={busy === 'profile'} onClick={() => void saveProfile()}>
          {busy === 'profile' ? <Trans>Updating...</Trans> : <Trans>Update Profile</Trans>}
        </button>
      </section>

      <section className="bt-stack">
        <h3>
          <Trans>Getting Started</Trans>
        </h3>
        <p>
          <Trans>To use your bot:</Trans>
        </p>
        <ol>
          <li>
            <Trans>Copy your API key from above</Trans>
          </li>
          <li>
            <Trans>Fill out your bot profile with name, description, and categories</Trans>
          </li>
          <li>
            <Trans>Ask a server admin to invite your bot using the server's Bot Management panel</Trans>
          </li>
          <li>
            <Trans>Use the Velmor Bot API with your API key to interact with servers</Trans>
          </li>
          <li>
            <Trans>Check the bot documentation for available endpoints and examples</Trans>
          </li>
        </ol>
        <p>
          <Trans>Bot API Base URL:</Trans> <code className="bt-mono">{`${API_BACKEND}/v1/bots`}</code>
        </p>
      </section>
    </div>
  );
}
