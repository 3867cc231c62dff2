// The first-run screen of an account the back end holds at onboarding: a
// community language pack, then dark or light, then "Step inside".
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Plural, Trans } from '@lingui/react/macro';
import { ArrowLeft, Globe, Loader2 } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { applyPack, fetchBrowsePacks, languagePackState } from '../../core/languagePacks/index.ts';
import { logger } from '../../core/logger.ts';
import { completeOnboarding } from '../../core/onboarding/index.ts';
import { setMode, themeState, type ThemeMode } from '../../settings/theme.ts';
import { buttonPrimary, buttonSecondary, cx, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { groupPacksByLocale, packAuthor } from './packGroups.ts';
import './onboarding.css';

const log = logger('Onboarding');
const PACK_LIMIT = 50;

export default function OnboardingPage() {
  const { browsePacks, isLoading } = useSnapshot(languagePackState);
  const { mode } = useSnapshot(themeState);
  const [step, setStep] = useState<'language' | 'theme'>('language');
  const [locale, setLocale] = useState<string | null>(null);
  const [applying, setApplying] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void fetchBrowsePacks(null, PACK_LIMIT);
  }, []);

  const groups = groupPacksByLocale(browsePacks);
  const chosen = groups.find((group) => group.locale === locale) ?? null;
  const stepNumber = step === 'language' ? '01' : '02';

  const apply = async (packId: string, name: string) => {
    setApplying(packId);
    const result = await applyPack(packId);
    setApplying(null);
    if (!result.success) {
      showErrorToast(result.error || t`Failed to apply`);
      return;
    }
    showSuccessToast(`${t`Applied`} "${name}"`);
    setStep('theme');
  };

  const finish = async () => {
    setBusy(true);
    try {
      await completeOnboarding();
      log.info('Onboarding completed — reloading');
      window.location.reload();
    } catch (error) {
      log.error('Failed to complete onboarding:', error);
      setBusy(false);
    }
  };

  const card = (value: ThemeMode, label: string) => (
    <button
      type="button"
      className={cx('ob-theme', `ob-theme--${value}`, mode === value && 'is-selected')}
      aria-pressed={mode === value}
      onClick={() => setMode(value)}
      data-testid={`onboarding-theme-${value}`}
    >
      <span className="ob-theme__swatch" aria-hidden />
      {label}
    </button>
  );

  return (
    <div className="ob-page" data-testid="onboarding-page">
      <div className="ob-card">
        <p className="ob-step">
          <Trans>STEP {stepNumber} / 02</Trans>
        </p>
        {step === 'language' ? (
          <>
            <h1>
              <Trans>Pick your tongue.</Trans>
            </h1>
            <p>
              <Trans>You can swap this any time from settings.</Trans>
            </p>
            {isLoading && browsePacks.length === 0 ? (
              <p>
                <Trans>Loading languages…</Trans>
              </p>
            ) : groups.length === 0 ? (
              <div className="ob-empty">
                <p>
                  <Trans>No community packs yet.</Trans>
                </p>
                <p>
                  <Trans>English will work fine for now.</Trans>
                </p>
              </div>
            ) : chosen ? (
              <div className="ob-locale">
                <button type="button" className={buttonSecondary} onClick={() => setLocale(null)}>
                  <ArrowLeft size={14} aria-hidden /> <Trans>Back</Trans>
                </button>
                <h2>
                  <span aria-hidden>{chosen.flag ?? '🌐'}</span> {chosen.native} <small>{chosen.english}</small>
                </h2>
                <ul className="ob-list">
                  {chosen.packs.map((pack) => {
                    const author = packAuthor(pack);
                    const completion = pack.completion_percent ?? 0;
                    return (
                      <li key={pack.pack_id} className="ob-pack">
                        <span>
                          <strong>{pack.locale_name}</strong>
                          <small>
                            {author ? `${t`by ${author}`} · ` : ''}
                            {t`${completion}% complete`}
                          </small>
                        </span>
                        <button type="button" className={buttonPrimary} disabled={applying !== null} onClick={() => void apply(pack.pack_id, pack.locale_name)}>
                          {applying === pack.pack_id && <Loader2 className="spin" size={14} aria-hidden />}
                          <Trans>Apply</Trans>
                        </button>
                      </li>
                    );
                  })}
                </ul>
              </div>
            ) : (
              <ul className="ob-list">
                {groups.map((group) => (
                  <li key={group.locale}>
                    <button type="button" className="ob-locale-row" onClick={() => setLocale(group.locale)}>
                      <span aria-hidden>{group.flag ?? <Globe size={16} />}</span>
                      <strong>{group.native}</strong>
                      <small>
                        {group.english} · <Plural value={group.packs.length} one="# pack" other="# packs" />
                      </small>
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <div className="ob-actions">
              <button type="button" className={buttonPrimary} onClick={() => setStep('theme')} data-testid="onboarding-next">
                {groups.length === 0 ? <Trans>Skip for now</Trans> : <Trans>Continue</Trans>}
              </button>
            </div>
          </>
        ) : (
          <>
            <h1>
              <Trans>Dark or light?</Trans>
            </h1>
            <p>
              <Trans>Either one works. Both look sharp.</Trans>
            </p>
            <div className="ob-themes">
              {card('dark', t`Dark`)}
              {card('light', t`Light`)}
            </div>
            <p>
              <Trans>More community themes are waiting in settings.</Trans>
            </p>
            <div className="ob-actions">
              <button type="button" className={buttonSecondary} onClick={() => setStep('language')} disabled={busy}>
                <Trans>Back</Trans>
              </button>
              <button type="button" className={buttonPrimary} onClick={() => void finish()} disabled={busy} data-testid="onboarding-finish">
                {busy ? (
                  <>
                    <Loader2 className="spin" size={14} aria-hidden /> <Trans>Opening door…</Trans>
                  </>
                ) : (
                  <Trans>Step inside</Trans>
                )}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
