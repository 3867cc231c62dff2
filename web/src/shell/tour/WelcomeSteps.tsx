// The two first steps of the first-run tour: the interface language, then servers to join by
// interest.
import { useEffect, useMemo, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check, Loader2, Users } from 'lucide-react';
import { applyPack, clearActivePack, fetchBrowsePacks, useLanguagePacks, type LanguagePack } from '../../core/languagePacks/index.ts';
import type { SuggestedServer } from '../../core/onboarding/index.ts';
import { joinServerByInvite } from '../../core/servers/index.ts';
import { buttonPrimary, cx, ServerIconTile, showErrorToast } from '../ui/index.ts';
import { browserLanguageCodes, languageOptions, SUGGESTIONS_SHOWN, type LanguageOption } from './tourRules.ts';

export const PACK_BROWSE_LIMIT = 50;

export interface LanguageStepProps {
  /** Called with the chosen locale once it is in effect. */
  onChosen: (locale: string) => void;
  disabled?: boolean;
}

export function LanguageStep({ onChosen, disabled = false }: LanguageStepProps) {
  const { t } = useLingui();
  const { browsePacks, isLoading, activePack } = useLanguagePacks();
  const [busyCode, setBusyCode] = useState<string | null>(null);

  useEffect(() => {
    void fetchBrowsePacks(null, PACK_BROWSE_LIMIT);
  }, []);

  const browserCodes = useMemo(() => browserLanguageCodes(), []);
  const options = useMemo(() => languageOptions(browsePacks as readonly LanguagePack[], browserCodes), [browsePacks, browserCodes]);
  const selectedCode = activePack ? activePack.locale.split('-')[0]!.toLowerCase() : 'en';

  const choose = async (option: LanguageOption) => {
    setBusyCode(option.code);
    try {
      if (option.pack) {
        const result = await applyPack(option.pack.pack_id);
        if (!result.success) {
          showErrorToast(result.error || t`Couldn't switch the language.`);
          return;
        }
      } else if (activePack) {
        await clearActivePack();
      }
      onChosen(option.pack?.locale ?? 'en');
    } finally {
      setBusyCode(null);
    }
  };

  if (isLoading && browsePacks.length === 0) {
    return (
      <div className="ft-loading" role="status">
        <Loader2 className="ft-spin" size={18} aria-hidden="true" />
        <Trans>Loading languages…</Trans>
      </div>
    );
  }

  return (
    <ul className="ft-languages" aria-label={t`Languages`}>
      {options.map((option) => {
        const selected = option.code === selectedCode;
        const suggested = option.code === browserCodes[0] && option.code !== 'en';
        return (
          <li key={option.code}>
            <button
              type="button"
              className={cx('ft-language', selected && 'ft-language--selected')}
              aria-pressed={selected}
              disabled={disabled || busyCode !== null}
              onClick={() => void choose(option)}
            >
              <span className="ft-language-names">
                <span className="ft-language-native">{option.native}</span>
                <span className="ft-language-english">
                  {option.english}
                  {suggested ? (
                    <>
                      {' · '}
                      <Trans>Suggested</Trans>
                    </>
                  ) : null}
                </span>
              </span>
              {busyCode === option.code ? (
                <Loader2 className="ft-spin" size={16} aria-hidden="true" />
              ) : selected ? (
                <Check size={16} aria-hidden="true" />
              ) : null}
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export interface ServersStepProps {
  servers: readonly SuggestedServer[];
  interests: readonly string[];
  chosenInterests: readonly string[];
  loading: boolean;
  onToggleInterest: (id: string) => void;
}

export function ServersStep({ servers, interests, chosenInterests, loading, onToggleInterest }: ServersStepProps) {
  const { t, i18n } = useLingui();
  const [joined, setJoined] = useState<ReadonlySet<string>>(new Set());
  const [joining, setJoining] = useState<string | null>(null);
  const labels: Record<string, string> = {
    gaming: t`Gaming`,
    anime: t`Anime`,
    art: t`Art`,
    music: t`Music`,
    tech: t`Tech`,
    roleplay: t`Roleplay`,
    hangout: t`Hanging out`,
    memes: t`Memes`,
    study: t`Study`,
    movies: t`Movies & TV`,
  };
  const numbers = useMemo(() => new Intl.NumberFormat(i18n.locale), [i18n.locale]);

  const join = async (server: SuggestedServer) => {
    setJoining(server.serverId);
    try {
      const result = await joinServerByInvite(server.serverId, true);
      if (result.success) setJoined((prev) => new Set(prev).add(server.serverId));
      else showErrorToast(result.error || t`Couldn't join ${server.name}.`);
    } finally {
      setJoining(null);
    }
  };

  return (
    <div className="ft-servers">
      {interests.length > 0 ? (
        <div className="ft-interests" role="group" aria-label={t`What are you into?`}>
          {interests.map((id) => {
            const on = chosenInterests.includes(id);
            return (
              <button key={id} type="button" className={cx('ft-chip', on && 'ft-chip--on')} aria-pressed={on} onClick={() => onToggleInterest(id)}>
                {labels[id] ?? id}
              </button>
            );
          })}
        </div>
      ) : null}
      {servers.length === 0 ? (
        <p className="ft-empty">
          <Trans>Nothing for that mix yet. Try fewer interests.</Trans>
        </p>
      ) : (
        <ul className="ft-server-list" style={{ opacity: loading ? 0.6 : 1 }} aria-busy={loading}>
          {servers.slice(0, SUGGESTIONS_SHOWN).map((server) => {
            const member = server.isMember || joined.has(server.serverId);
            const line = server.blurb || server.description;
            return (
              <li key={server.serverId} className="ft-server" data-testid="tour-server">
                <ServerIconTile server={{ id: server.serverId, name: server.name, icon: server.icon }} size={40} />
                <div className="ft-server-text">
                  <span className="ft-server-name">{server.name}</span>
                  <span className="ft-server-meta">
                    <Users size={12} aria-hidden="true" /> {numbers.format(server.memberCount)}
                    {line ? ` · ${line}` : ''}
                  </span>
                </div>
                {member ? (
                  <span className="ft-joined">
                    <Check size={14} aria-hidden="true" /> <Trans>Joined</Trans>
                  </span>
                ) : (
                  <button
                    type="button"
                    className={buttonPrimary}
                    disabled={joining !== null}
                    aria-label={t`Join ${server.name}`}
                    onClick={() => void join(server)}
                  >
                    {joining === server.serverId ? <Loader2 className="ft-spin" size={14} aria-hidden="true" /> : <Trans>Join</Trans>}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
