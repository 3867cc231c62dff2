// "OAuth2 Apps": the developer's OAuth2 clients, four a page, with their
// directory status, the client id, the secret (held only while this page
// holds one: shown at creation or regeneration; Show and Copy are disabled
// otherwise), and the form that creates or edits one.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { logger } from '../../core/logger.ts';
import { maskSecret } from '../../core/bots/index.ts';
import {
  appCategories,
  createClient,
  deleteClient,
  directoryStatus,
  listClients,
  oauth2Store,
  OAUTH2_SCOPES,
  redirectUrisToSave,
  regenerateClientSecret,
  resetError,
  resubmitClient,
  setPage,
  updateClient,
  type Category,
  type OAuth2Client,
  type OAuth2ClientBody,
} from '../../core/oauth2/index.ts';
import { buttonDanger, buttonPrimary, buttonSecondary, fieldHint, fieldLabel, Modal, showConfirm, showErrorToast, showSuccessToast, textArea, textField, Toggle } from '../../shell/ui/index.ts';
import { CategoryChecks, toggleIn } from './CategoryChecks.tsx';
import { GameSettingsDialog } from './GameSettingsDialog.tsx';
import '../../servers/bots/bots.css';

const log = logger('OAuth2ClientManager');

type Draft = Omit<OAuth2ClientBody, 'categories'> & { categories: string[] };

const EMPTY: Draft = {
  name: '',
  description: '',
  redirect_uris: [''],
  allowed_scopes: ['openid'],
  client_type: 'confidential',
  website_url: '',
  privacy_policy_url: '',
  terms_of_service_url: '',
  logo_url: '',
  support_email: '',
  categories: [],
  permissions_description: '',
  developer_email: '',
  developer_website: '',
  public: false,
};

function categoryList(value: OAuth2Client['categories']): string[] {
  if (Array.isArray(value)) return value;
  try {
    const parsed = JSON.parse(value) as unknown;
    return Array.isArray(parsed) ? parsed.filter((item): item is string => typeof item === 'string') : [];
  } catch {
    return [];
  }
}

const draftOf = (client: OAuth2Client): Draft => ({
  ...EMPTY,
  ...Object.fromEntries(Object.keys(EMPTY).map((key) => [key, (client as unknown as Record<string, unknown>)[key] ?? (EMPTY as unknown as Record<string, unknown>)[key]])),
  redirect_uris: client.redirect_uris.length > 0 ? [...client.redirect_uris] : [''],
  allowed_scopes: [...client.allowed_scopes],
  categories: categoryList(client.categories),
});

export default function OAuth2ClientManager() {
  const { t: tr } = useLingui();
  const store = useSnapshot(oauth2Store);
  const [categories, setCategories] = useState<Category[]>([]);
  const [form, setForm] = useState<{ id: string | null; draft: Draft } | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [secrets, setSecrets] = useState<Record<string, string>>({});
  const [shown, setShown] = useState<Record<string, boolean>>({});
  const [copied, setCopied] = useState<string | null>(null);
  const [regenerating, setRegenerating] = useState<string | null>(null);
  const [games, setGames] = useState<OAuth2Client | null>(null);

  useEffect(() => {
    void listClients(1).catch(() => undefined);
    appCategories()
      .then(setCategories)
      .catch((error: unknown) => log.error('Error loading app categories:', error));
  }, []);

  useEffect(() => {
    if (!store.error) return;
    showErrorToast(store.error);
    resetError();
  }, [store.error]);

  const copy = async (value: string, key: string, done: string) => {
    try {
      await navigator.clipboard.writeText(value);
      setCopied(key);
      window.setTimeout(() => setCopied((current) => (current === key ? null : current)), 2000);
      showSuccessToast(done);
    } catch {
      showErrorToast(t`Failed to copy to clipboard`);
    }
  };

  const submit = async () => {
    if (!form) return;
    const uris = redirectUrisToSave(form.draft.redirect_uris);
    if (!uris) {
      setFormError(t`At least one redirect URI is required`);
      return;
    }
    const body: OAuth2ClientBody & { grant_types: string[]; response_types: string[] } = {
      ...form.draft,
      redirect_uris: uris,
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
    };
    try {
      if (form.id) {
        await updateClient(form.id, body);
        showSuccessToast(t`Client updated successfully`);
      } else {
        const { client, secret } = await createClient(body);
        if (secret) {
          setSecrets((all) => ({ ...all, [client.id]: secret }));
          setShown((all) => ({ ...all, [client.id]: true }));
        }
        showSuccessToast(t`Client created successfully`);
      }
      setForm(null);
      setFormError(null);
    } catch {
      // The store's error toast tells.
    }
  };

  const remove = async (client: OAuth2Client) => {
    const clientName = client.name;
    const answer = await showConfirm(t`Delete OAuth2 Application`, t`Are you sure you want to delete "${clientName}"? This action cannot be undone.`, t`Delete application`);
    if (!answer.isConfirmed) return;
    try {
      await deleteClient(client.id);
      showSuccessToast(t`Client deleted successfully`);
    } catch {
      // The store's error toast tells.
    }
  };

  const regenerate = async (client: OAuth2Client) => {
    const name = client.name;
    const answer = await showConfirm(
      t`Regenerate Client Secret`,
      t`Generate a new secret for "${name}"? The current secret stops working immediately, and the new one is shown only once.`,
      t`Regenerate secret`,
    );
    if (!answer.isConfirmed) return;
    setRegenerating(client.id);
    try {
      const secret = await regenerateClientSecret(client.id);
      setSecrets((all) => ({ ...all, [client.id]: secret }));
      setShown((all) => ({ ...all, [client.id]: true }));
      showSuccessToast(t`New secret generated — copy it now, it won't be shown again.`);
    } catch (error) {
      log.error('Regenerate failed:', error);
      showErrorToast(t`Couldn't regenerate the secret`);
    }
    setRegenerating(null);
  };

  const resubmit = async (client: OAuth2Client) => {
    try {
      await resubmitClient(client.id);
      showSuccessToast(t`App resubmitted for review`);
      await listClients();
    } catch (error) {
      log.error('Resubmit failed:', error);
      showErrorToast(error instanceof Error && error.message ? error.message : t`Failed to resubmit`);
    }
  };

  const pages = Math.ceil(store.totalClients / store.limit);
  const draft = form?.draft;
  const setDraft = (change: Partial<Draft>) => form && setForm({ ...form, draft: { ...form.draft, ...change } });
  const input = (key: keyof Draft, label: string, placeholder = '') => (
    <label className="bt-stack" style={{ gap: 4 }}>
      <span className={fieldLabel}>{label}</span>
      <input className={textField} value={String(draft?.[key] ?? '')} placeholder={placeholder} onChange={(event) => setDraft({ [key]: event.target.value } as Partial<Draft>)} />
    </label>
  );

  return (
    <div className="bt-stack" data-testid="oauth2-clients">
      <div className="bt-row">
        <div className="bt-grow">
          <p>
            <Trans>Manage OAuth2 clients that can access Velmor on behalf of users</Trans>
          </p>
          <span className="bt-muted">
            {store.totalClients} <Trans>total</Trans>
          </span>
        </div>
        <button
          type="button"
          className={buttonPrimary}
          onClick={() => {
            setForm({ id: null, draft: { ...EMPTY, redirect_uris: [''] } });
            setFormError(null);
          }}
        >
          <Trans>New Application</Trans>
        </button>
      </div>
      <div className="bt-warning">
        <strong>
          <Trans>Client secrets are shown only once.</Trans>
        </strong>{' '}
        <Trans>
          Store them securely and never expose them in client-side code. Use the "confidential" client type for server-side apps and "public" for mobile/SPA apps.
        </Trans>
      </div>
      {store.isLoading && store.clients.length === 0 ? (
        <>
          <div className="bt-card" style={{ height: 60 }} />
          <div className="bt-card" style={{ height: 60 }} />
        </>
      ) : store.clients.length === 0 ? (
        <div>
          <strong>
            <Trans>No OAuth2 applications yet</Trans>
          </strong>
          <p className="bt-muted">
            <Trans>Create your first application to get started with OAuth2 integration</Trans>
          </p>
        </div>
      ) : (
        store.clients.map((client) => {
          const status = directoryStatus(client);
          const secret = secrets[client.id];
          const reveal = !!secret && shown[client.id];
          const reason = client.rejection_reason;
          return (
            <div key={client.id} className="bt-card bt-stack" style={{ display: 'flex' }} data-testid="oauth2-client">
              <div className="bt-row bt-row--wrap">
                <strong className="bt-grow">{client.name}</strong>
                <span className="bt-muted">{client.client_type === 'public' ? <Trans>Public</Trans> : <Trans>Confidential</Trans>}</span>
                <span className="bt-muted">{client.active === false ? <Trans>Inactive</Trans> : <Trans>Active</Trans>}</span>
                {client.allowed_scopes.includes('games') ? (
                  <button type="button" className={buttonSecondary} onClick={() => setGames(client as OAuth2Client)}>
                    <Trans>Game settings</Trans>
                  </button>
                ) : null}
                <button
                  type="button"
                  className={buttonSecondary}
                  onClick={() => {
                    setForm({ id: client.id, draft: draftOf(client as OAuth2Client) });
                    setFormError(null);
                  }}
                >
                  <Trans>Edit</Trans>
                </button>
                <button type="button" className={buttonSecondary} disabled={regenerating === client.id} onClick={() => void regenerate(client as OAuth2Client)}>
                  {regenerating === client.id ? '…' : null}
                  <Trans>Regenerate secret</Trans>
                </button>
                <button type="button" className={buttonDanger} onClick={() => void remove(client as OAuth2Client)}>
                  <Trans>Delete</Trans>
                </button>
              </div>
              <div className="bt-warning" data-testid="oauth2-status">
                {status === 'private' ? (
                  <>
                    <strong>
                      <Trans>Private app — not in directory</Trans>
                    </strong>{' '}
                    <Trans>This is normal for internal integrations. To list it in the public app directory, edit the app and toggle "List in directory".</Trans>
                  </>
                ) : status === 'approved' ? (
                  <>
                    <strong>
                      <Trans>Verified by Velmor staff</Trans>
                    </strong>{' '}
                    <Trans>Your app is approved and shows up in the public app directory.</Trans>
                  </>
                ) : status === 'rejected' ? (
                  <>
                    <strong>
                      <Trans>Application not approved</Trans>
                    </strong>{' '}
                    <Trans>
                      Your app wasn't verified this round. The OAuth flow still works for users who already authorized it — your app just won't appear in the public directory until
                      reviewed again.
                    </Trans>
                    {reason ? (
                      <p>
                        <strong>
                          <Trans>Reason from staff</Trans>
                        </strong>{' '}
                        {reason}
                      </p>
                    ) : null}
                    <button type="button" className={buttonSecondary} onClick={() => void resubmit(client as OAuth2Client)}>
                      <Trans>Resubmit for review</Trans>
                    </button>
                  </>
                ) : (
                  <>
                    <strong>
                      <Trans>Awaiting verification</Trans>
                    </strong>{' '}
                    <Trans>An admin will review your app soon. The OAuth flow works for testing, but your app won't appear in the public directory until verified.</Trans>
                  </>
                )}
              </div>
              <span className={fieldLabel}>
                <Trans>Client ID</Trans>
              </span>
              <div className="bt-row">
                <code className="bt-mono bt-grow">{client.id}</code>
                <button type="button" className={buttonSecondary} onClick={() => void copy(client.id, `id:${client.id}`, t`Client ID copied to clipboard`)}>
                  {copied === `id:${client.id}` ? <Trans>Copied</Trans> : <Trans>Copy Client ID</Trans>}
                </button>
              </div>
              <span className={fieldLabel}>
                <Trans>Client Secret</Trans>
              </span>
              <div className="bt-row">
                <code className="bt-mono bt-grow" data-testid="oauth2-secret">
                  {reveal ? secret : maskSecret()}
                </code>
                <button type="button" className={buttonSecondary} disabled={!secret} onClick={() => setShown((all) => ({ ...all, [client.id]: !all[client.id] }))}>
                  {reveal ? <Trans>Hide</Trans> : <Trans>Show</Trans>}
                </button>
                <button
                  type="button"
                  className={buttonSecondary}
                  disabled={!secret}
                  onClick={() => secret && void copy(secret, `secret:${client.id}`, t`Client secret copied to clipboard`)}
                >
                  {copied === `secret:${client.id}` ? <Trans>Copied</Trans> : <Trans>Copy Client Secret</Trans>}
                </button>
              </div>
              <span className={fieldLabel}>
                <Trans>Redirect URIs</Trans>
              </span>
              <ul>
                {client.redirect_uris.map((uri) => (
                  <li key={uri} className="bt-mono">
                    {uri}
                  </li>
                ))}
              </ul>
              <span className={fieldLabel}>
                <Trans>Allowed Scopes</Trans>
              </span>
              <ul>
                {client.allowed_scopes.map((scope) => (
                  <li key={scope}>{scope}</li>
                ))}
              </ul>
            </div>
          );
        })
      )}
      {store.totalClients > store.limit ? (
        <div className="bt-row">
          <button type="button" className={buttonSecondary} disabled={store.currentPage <= 1} onClick={() => void setPage(store.currentPage - 1).catch(() => undefined)}>
            <Trans>Previous</Trans>
          </button>
          <span>{tr`Page ${store.currentPage} of ${pages} (${store.totalClients} total)`}</span>
          <button type="button" className={buttonSecondary} disabled={!store.hasMore} onClick={() => void setPage(store.currentPage + 1).catch(() => undefined)}>
            <Trans>Next</Trans>
          </button>
        </div>
      ) : null}
      {form && draft ? (
        <Modal
          isOpen
          size="lg"
          onClose={() => setForm(null)}
          title={form.id ? tr`Edit application` : tr`Create an application`}
          footer={
            <>
              <button type="button" className={buttonSecondary} onClick={() => setForm(null)}>
                <Trans>Cancel</Trans>
              </button>
              <button type="button" className={buttonPrimary} disabled={store.isLoading} onClick={() => void submit()}>
                {store.isLoading ? <Trans>Saving…</Trans> : form.id ? <Trans>Save changes</Trans> : <Trans>Create application</Trans>}
              </button>
            </>
          }
        >
          <div className="bt-stack" data-testid="oauth2-form">
            {input('name', tr`Application name`, tr`My Awesome App`)}
            <label className="bt-stack" style={{ gap: 4 }}>
              <span className={fieldLabel}>
                <Trans>Client type</Trans>
              </span>
              <select className={textField} value={draft.client_type} onChange={(event) => setDraft({ client_type: event.target.value as Draft['client_type'] })}>
                <option value="confidential">{tr`Confidential (Server-side)`}</option>
                <option value="public">{tr`Public (Mobile/SPA)`}</option>
              </select>
            </label>
            <label className="bt-stack" style={{ gap: 4 }}>
              <span className={fieldLabel}>
                <Trans>Description</Trans>
              </span>
              <textarea className={textArea} value={draft.description} placeholder={tr`What does your app do?`} onChange={(event) => setDraft({ description: event.target.value })} />
            </label>
            <span className={fieldLabel}>
              <Trans>Redirect URIs</Trans>
            </span>
            {draft.redirect_uris.map((uri, index) => (
              <div key={index} className="bt-row">
                <input
                  className={textField}
                  value={uri}
                  aria-label={tr`Redirect URI`}
                  onChange={(event) => setDraft({ redirect_uris: draft.redirect_uris.map((old, i) => (i === index ? event.target.value : old)) })}
                />
                <button
                  type="button"
                  className={buttonSecondary}
                  aria-label={tr`Remove this redirect URI`}
                  onClick={() => setDraft({ redirect_uris: draft.redirect_uris.length > 1 ? draft.redirect_uris.filter((_, i) => i !== index) : [''] })}
                >
                  ×
                </button>
              </div>
            ))}
            <button type="button" className={buttonSecondary} onClick={() => setDraft({ redirect_uris: [...draft.redirect_uris, ''] })}>
              <Trans>Add another</Trans>
            </button>
            {formError ? (
              <p className="bt-banner" role="alert">
                {formError}
              </p>
            ) : null}
            <span className={fieldLabel}>
              <Trans>Allowed scopes</Trans>
            </span>
            {OAUTH2_SCOPES.map((scope) => (
              <label key={scope.value} className="bt-perm">
                <input
                  type="checkbox"
                  checked={draft.allowed_scopes.includes(scope.value)}
                  onChange={(event) => setDraft({ allowed_scopes: toggleIn(draft.allowed_scopes, scope.value, event.target.checked) })}
                />
                <span>
                  {scope.label} <span className="bt-muted">{scope.description}</span>
                </span>
              </label>
            ))}
            {input('website_url', tr`Website URL`)}
            {input('logo_url', tr`Logo URL`)}
            {input('privacy_policy_url', tr`Privacy policy URL`)}
            {input('terms_of_service_url', tr`Terms of service URL`)}
            <CategoryChecks categories={categories} chosen={draft.categories} onChange={(chosen) => setDraft({ categories: chosen })} />
            <strong>
              <Trans>Developer information</Trans>
            </strong>
            {input('support_email', tr`Support email`)}
            {input('developer_website', tr`Developer website`)}
            <label className="bt-stack" style={{ gap: 4 }}>
              <span className={fieldLabel}>
                <Trans>Permissions description</Trans>
              </span>
              <textarea
                className={textArea}
                value={draft.permissions_description}
                placeholder={tr`Explain what your app will do with the permissions it asks for`}
                onChange={(event) => setDraft({ permissions_description: event.target.value })}
              />
            </label>
            <div className="bt-row">
              <Toggle checked={draft.public} onChange={(on) => setDraft({ public: on })} label={tr`List in the public app directory`} />
              <span>
                <Trans>List in the public app directory</Trans>
              </span>
            </div>
            <p className={fieldHint}>
              <Trans>
                Optional. Most apps are private (internal integrations, dev tools) — leave this off and the OAuth flow still works. Turn it on only if you want users to discover this
                app from the public directory; it'll be reviewed by Velmor staff first.
              </Trans>
            </p>
          </div>
        </Modal>
      ) : null}
      {games ? <GameSettingsDialog client={games} onClose={() => setGames(null)} /> : null}
    </div>
  );
}
