// The first-run dialog of a new account: the interface language (which may join the user to a
// starter server), servers to join by interest, then six slides about what the program does.
// It shows once per account and device; finishing or skipping it is reported to the back end.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowRight, CalendarCheck, Gamepad2, Headphones, IdCard, Loader2, Palette, Radio, X, type LucideProps } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { autoJoinStarterServer, completeOnboarding, fetchOnboardingServers, type OnboardingSuggestions } from '../../core/onboarding/index.ts';
import { baseLanguage } from '../../core/languagePacks/index.ts';
import { buttonGhost, buttonPrimary, cx } from '../ui/index.ts';
import { LanguageStep, ServersStep } from './WelcomeSteps.tsx';
import { browserLanguageCodes, markTourSeen, nextSlide, previousSlide, SLIDE_COUNT, slideTo, tourSeen, twoDigits, type SlidePosition } from './tourRules.ts';
import './featureTour.css';

const log = logger('FeatureTour');

type Phase = 'language' | 'servers' | 'tour';

interface Slide {
  icon: ComponentType<LucideProps>;
  image: string | null;
  contained?: boolean;
  title: ReactNode;
  body: ReactNode;
}

function useSlides(): Slide[] {
  return [
    {
      icon: Gamepad2,
      image: '/images/tour/lounge.jpg',
      title: <Trans>Game Lounge</Trans>,
      body: <Trans>Open a lounge in any channel — vote on a game, play it together, and settle it on the leaderboard.</Trans>,
    },
    {
      icon: IdCard,
      image: '/images/tour/profile.jpg',
      title: <Trans>Your profile, your lore</Trans>,
      body: <Trans>Banner, avatar, pronouns, custom status — and your recent games show up right on your card.</Trans>,
    },
    {
      icon: Palette,
      image: '/images/tour/themes.jpg',
      contained: true,
      title: <Trans>Make it yours</Trans>,
      body: <Trans>Community themes recolor the whole app — browse, apply, or publish your own. Language packs too.</Trans>,
    },
    {
      icon: Radio,
      image: null,
      title: <Trans>Auto game status</Trans>,
      body: <Trans>Launch a game and your friends see it instantly. Spotify shows what you're listening to, too.</Trans>,
    },
    {
      icon: Headphones,
      image: null,
      title: <Trans>Voice & video that keep up</Trans>,
      body: <Trans>Hop in a voice channel, share your screen, go video — built for hanging out while you play.</Trans>,
    },
    {
      icon: CalendarCheck,
      image: null,
      title: <Trans>Tasks & Calendar</Trans>,
      body: <Trans>Plan the raid, the trip, or the deadline — shared task boards and a calendar in every server.</Trans>,
    },
  ];
}

/** Reports the completion; a failure is only logged. */
function persistCompletion(): void {
  completeOnboarding().catch((error) => log.error('Failed to persist feature-tour dismissal:', error));
}

export function FeatureTour() {
  const { isAuthenticated, user, featureTourPending } = useSnapshot(authState);
  const userId = isAuthenticated ? (user?.id ?? null) : null;
  const [dismissed, setDismissed] = useState(false);
  const seen = userId !== null && tourSeen(userId);
  const shows = userId !== null && featureTourPending && !dismissed && !seen;

  // Done on this device already: tell the back end again without showing anything.
  useEffect(() => {
    if (userId !== null && featureTourPending && seen) {
      authState.featureTourPending = false;
      persistCompletion();
    }
  }, [userId, featureTourPending, seen]);

  const dismiss = useCallback(() => {
    setDismissed(true);
    authState.featureTourPending = false;
    if (userId) markTourSeen(userId);
    persistCompletion();
  }, [userId]);

  if (!shows) return null;
  return <TourDialog onDismiss={dismiss} />;
}

function TourDialog({ onDismiss }: { onDismiss: () => void }) {
  const { t } = useLingui();
  const slides = useSlides();
  const [phase, setPhase] = useState<Phase>('language');
  const [position, setPosition] = useState<SlidePosition>({ index: 0, direction: 1 });
  const [language, setLanguage] = useState('en');
  const [suggestions, setSuggestions] = useState<OnboardingSuggestions | null>(null);
  const [chosenInterests, setChosenInterests] = useState<string[]>([]);
  const [loadingServers, setLoadingServers] = useState(false);
  const [busy, setBusy] = useState(false);
  const dialogRef = useRef<HTMLDivElement>(null);
  const request = useRef(0);

  useEffect(() => {
    dialogRef.current?.focus();
  }, []);

  const next = useCallback(() => {
    const moved = nextSlide(position, slides.length);
    if (moved) setPosition(moved);
    else onDismiss();
  }, [position, slides.length, onDismiss]);

  // Set with the drawing, not after it: a key pressed as soon as a step shows acts on that step.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onDismiss();
      } else if (phase === 'tour' && event.key === 'ArrowRight') {
        event.preventDefault();
        next();
      } else if (phase === 'tour' && event.key === 'ArrowLeft') {
        event.preventDefault();
        setPosition((current) => previousSlide(current));
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [phase, next, onDismiss]);

  const languageChosen = useCallback(async (locale: string) => {
    const code = baseLanguage(locale);
    setLanguage(code);
    setBusy(true);
    try {
      await autoJoinStarterServer(code).catch((error) => log.warn('auto-join unavailable', error));
      let answer: OnboardingSuggestions;
      try {
        answer = await fetchOnboardingServers(code);
      } catch (error) {
        log.warn('onboarding servers unavailable', error);
        answer = { servers: [], interests: [] };
      }
      setSuggestions(answer);
      setPhase(answer.servers.length > 0 ? 'servers' : 'tour');
    } finally {
      setBusy(false);
    }
  }, []);

  const toggleInterest = async (id: string) => {
    const chosen = chosenInterests.includes(id) ? chosenInterests.filter((entry) => entry !== id) : [...chosenInterests, id];
    setChosenInterests(chosen);
    const mine = ++request.current;
    setLoadingServers(true);
    try {
      const answer = await fetchOnboardingServers(language, chosen);
      if (mine === request.current) setSuggestions((prev) => ({ servers: answer.servers, interests: prev?.interests ?? answer.interests }));
    } catch (error) {
      log.warn('onboarding servers unavailable', error);
    } finally {
      if (mine === request.current) setLoadingServers(false);
    }
  };

  const skip = () => {
    if (phase === 'language') void languageChosen(browserLanguageCodes({ language: navigator.language })[0] ?? 'en');
    else if (phase === 'servers') setPhase('tour');
    else onDismiss();
  };

  const welcome = <Trans>Welcome aboard</Trans>;
  const slide = slides[position.index]!;
  const Icon = slide.icon;

  return (
    <div className="ft-backdrop" onMouseDown={onDismiss} data-testid="feature-tour">
      <div
        ref={dialogRef}
        className="ft-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t`What makes Velmor special`}
        tabIndex={-1}
        onMouseDown={(event) => event.stopPropagation()}
      >
        {phase !== 'tour' ? (
          <>
            <div className="ft-head">
              <button type="button" className="ft-close" aria-label={t`Close`} onClick={onDismiss}>
                <X size={18} aria-hidden="true" />
              </button>
              <p className="ft-welcome">{welcome}</p>
              <h2 className="ft-title">{phase === 'language' ? <Trans>Pick your language</Trans> : <Trans>Find your people</Trans>}</h2>
              <p className="ft-text">
                {phase === 'language' ? (
                  <Trans>Tap one and the whole app switches. You can change it any time in Settings.</Trans>
                ) : (
                  <Trans>Servers where people are talking right now. Pick what you're into, then jump in.</Trans>
                )}
              </p>
            </div>
            <div className="ft-content">
              {phase === 'language' ? (
                <LanguageStep onChosen={(locale) => void languageChosen(locale)} disabled={busy} />
              ) : (
                <ServersStep
                  servers={suggestions?.servers ?? []}
                  interests={suggestions?.interests ?? []}
                  chosenInterests={chosenInterests}
                  loading={loadingServers}
                  onToggleInterest={(id) => void toggleInterest(id)}
                />
              )}
            </div>
            <div className="ft-footer">
              <button type="button" className={buttonGhost} disabled={busy} onClick={skip}>
                <Trans>Skip</Trans>
              </button>
              {busy ? <Loader2 className="ft-spin" size={18} aria-label={t`Loading`} /> : null}
              <span className="ft-grow" />
              {phase === 'servers' ? (
                <button type="button" className={buttonPrimary} onClick={() => setPhase('tour')}>
                  <Trans>Continue</Trans> <ArrowRight size={16} aria-hidden="true" />
                </button>
              ) : null}
            </div>
          </>
        ) : (
          <>
            <div className="ft-picture">
              <div key={position.index} className={cx('ft-picture-inner', position.direction === 1 ? 'ft-from-right' : 'ft-from-left')}>
                {slide.image ? (
                  <img className={cx('ft-image', slide.contained && 'ft-image--contained')} src={slide.image} alt="" />
                ) : (
                  <span className="ft-icon-tile">
                    <Icon size={38} aria-hidden="true" />
                  </span>
                )}
              </div>
              <button type="button" className="ft-close ft-close--over" aria-label={t`Close`} onClick={onDismiss}>
                <X size={18} aria-hidden="true" />
              </button>
            </div>
            <div key={`text-${position.index}`} className="ft-slide-text">
              <p className="ft-welcome">
                {welcome} · {twoDigits(position.index + 1)}/{twoDigits(SLIDE_COUNT)}
              </p>
              <h2 className="ft-title">{slide.title}</h2>
              <p className="ft-text">{slide.body}</p>
            </div>
            <div className="ft-footer">
              <button type="button" className={buttonGhost} onClick={onDismiss}>
                <Trans>Skip</Trans>
              </button>
              <span className="ft-dots" aria-hidden="true">
                {slides.map((_, k) => (
                  <button
                    key={k}
                    type="button"
                    tabIndex={-1}
                    className={cx('ft-dot', k === position.index && 'ft-dot--on')}
                    onClick={() => setPosition((current) => slideTo(current, k))}
                  />
                ))}
              </span>
              <span className="ft-grow" />
              {position.index > 0 ? (
                <button type="button" className={buttonGhost} aria-label={t`Back`} onClick={() => setPosition((current) => previousSlide(current))}>
                  <Trans>Back</Trans>
                </button>
              ) : null}
              <button type="button" className={buttonPrimary} onClick={next}>
                {position.index === slides.length - 1 ? <Trans>Let's go</Trans> : <Trans>Next</Trans>}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export default FeatureTour;
