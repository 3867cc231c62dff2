// The wide home: a greeting, what is live or busiest, the servers to jump back into, the
// reputation points with suggested next steps, and the friends column.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check, Crown, Radio } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { dmPath } from '../../core/dms/index.ts';
import { friendState, type Friend } from '../../core/friends/index.ts';
import { effectiveLevels, effectiveRules, levelForPoints, levelName, loadMojo, mojoState, rulePoints, useMojo, useMojoRows } from '../../core/mojo/index.ts';
import type { Server } from '../../core/records/index.ts';
import { serverStoreState, setCurrentServer } from '../../core/servers/index.ts';
import { getDmUnreadDisplayCount } from '../../core/unread/index.ts';
import { FriendsPanel } from '../../friends/FriendsPanel.tsx';
import { findFriendVoiceSpot, myId, useFriendRows, useServerSummaries, type LookedUp } from '../../friends/friendRows.ts';
import { buttonPrimary, buttonSecondary, cx, nameInitial, UserAvatar } from '../../shell/ui/index.ts';
import { useSnapshot as useVoice } from 'valtio';
import { voiceState } from '../../voice/index.ts';
import { buildHomeCards, countText, greetingFor, joinList, sublineKind, trackMarker, trackStep, type FacePerson, type HomeCard } from './homeRules.ts';

export interface HomeDashboardProps {
  friendDetails: Readonly<Record<string, LookedUp>>;
  pendingDetails: Readonly<Record<string, LookedUp>>;
}

function Faces({ people }: { people: readonly FacePerson[] }) {
  return (
    <span className="home-faces">
      {people.slice(0, 4).map((person) => (
        <UserAvatar key={person.id} user={{ id: person.id, name: person.name, avatarUrl: person.avatarUrl ?? null }} size="xs" />
      ))}
    </span>
  );
}

/** Opens a server, at a channel when one is given. */
export function useOpenServer() {
  const navigate = useNavigate();
  return (serverId: string, channelId?: string | null) => {
    const server = serverStoreState.servers.find((entry) => entry.id === serverId);
    if (server) setCurrentServer(server as Server);
    navigate(channelId ? `/servers/${serverId}/channels/${channelId}` : `/servers/${serverId}`);
  };
}

export function HomeDashboard({ friendDetails, pendingDetails }: HomeDashboardProps) {
  const { t, i18n } = useLingui();
  const navigate = useNavigate();
  const openServer = useOpenServer();
  const me = useSnapshot(authState).user;
  const relations = useSnapshot(friendState);
  const store = useSnapshot(serverStoreState);
  useVoice(voiceState);
  const mojo = useMojo();
  const rows = useMojoRows();
  const friendRows = useFriendRows(relations.friends as Friend[], friendDetails);
  const summaries = useServerSummaries(6);

  useEffect(() => {
    if (!mojoState.loaded) void loadMojo();
  }, []);

  // Keys earned while the page is open.
  const firstEarned = useRef<Set<string> | null>(null);
  const [earnedHere, setEarnedHere] = useState<string[]>([]);
  useEffect(() => {
    if (!mojo.loaded) return;
    if (firstEarned.current === null) {
      firstEarned.current = new Set(mojo.earned);
      return;
    }
    const fresh = mojo.earned.filter((key) => !firstEarned.current!.has(key) && !earnedHere.includes(key));
    if (fresh.length > 0) setEarnedHere((prev) => [...prev, ...fresh]);
  }, [mojo.loaded, mojo.earned, earnedHere]);

  const myUserId = myId();
  const friendIds = friendRows.map((row) => row.person.id);
  const spot = findFriendVoiceSpot(friendIds, myUserId);
  const nameOf = (id: string) => friendRows.find((row) => row.person.id === id)?.person.name ?? null;
  const liveTitle = spot ? spot.channelName || t`Voice channel` : '';

  const requestCount = relations.pendingRequests.length;
  const unreadConversations = relations.conversations.filter(
    (conversation) => getDmUnreadDisplayCount(conversation.otherUserId, conversation.lastMessageAt, conversation.lastMessageAuthorId, myUserId) > 0,
  );
  const unreadDmCount = unreadConversations.length;
  void store.unreadCounts;

  const hour = new Date().getHours();
  const requestsWord = (
    <button type="button" className="home-link" onClick={() => navigate('/dashboard?view=friends&tab=pending')}>
      {requestCount === 1 ? <Trans>{requestCount} friend request</Trans> : <Trans>{requestCount} friend requests</Trans>}
    </button>
  );
  const unreadWord = (
    <button
      type="button"
      className="home-link"
      onClick={() => {
        const first = unreadConversations[0];
        if (first) navigate(dmPath({ id: first.otherUserId, username: first.otherUser?.username }));
      }}
    >
      {unreadDmCount === 1 ? <Trans>{unreadDmCount} unread conversation</Trans> : <Trans>{unreadDmCount} unread conversations</Trans>}
    </button>
  );
  const kind = sublineKind(requestCount, unreadDmCount);
  const subline =
    kind === 'both' ? (
      <Trans>
        You have {requestsWord} and {unreadWord}.
      </Trans>
    ) : kind === 'requests' ? (
      <Trans>You have {requestsWord}.</Trans>
    ) : kind === 'unread' ? (
      <Trans>You have {unreadWord}.</Trans>
    ) : (
      <Trans>You're all caught up.</Trans>
    );

  // Hero.
  let hero: ReactNode;
  const people: FacePerson[] = spot
    ? spot.userIds.map((id) => ({ id, name: nameOf(id) ?? '', avatarUrl: friendRows.find((row) => row.person.id === id)?.person.avatarUrl ?? null }))
    : [];
  if (spot) {
    const streamer = spot.streamerId ? nameOf(spot.streamerId) : null;
    const friendNames = spot.friendIds.map(nameOf).filter((name): name is string => !!name);
    const others = friendNames.filter((name) => name !== streamer).slice(0, 3);
    const names = joinList(others, i18n.locale);
    const count = others.length;
    const inVoiceLine = count === 1 ? t`${names} is in voice.` : t`${names} are in voice.`;
    const everyone = spot.userIds.length;
    let line: ReactNode;
    if (streamer && others.length > 0)
      line = (
        <Trans>
          <strong>{streamer}</strong> is streaming. {inVoiceLine}
        </Trans>
      );
    else if (streamer)
      line = (
        <Trans>
          <strong>{streamer}</strong> is streaming.
        </Trans>
      );
    else if (others.length > 0) line = inVoiceLine;
    else line = everyone === 1 ? <Trans>{everyone} person is in voice.</Trans> : <Trans>{everyone} people are in voice.</Trans>;
    const friendsHere = spot.friendIds.length;
    hero = (
      <section className="home-hero home-hero--live" data-edit-region="homeHero" aria-label={t`Live now: ${liveTitle}`}>
        {spot.banner ? <img className="home-hero-art" src={spot.banner} alt="" /> : null}
        <p className="home-hero-kicker">
          <Radio size={12} aria-hidden="true" /> <Trans>LIVE</Trans> · {spot.serverName} · <Trans>Voice</Trans>
        </p>
        <h3>{liveTitle}</h3>
        <p>{line}</p>
        <div className="home-row">
          <button type="button" className={buttonPrimary} onClick={() => openServer(spot.serverId, spot.channelId)}>
            {spot.includesMe ? <Trans>Open</Trans> : <Trans>Join voice</Trans>}
          </button>
          {spot.streamerId ? (
            <button type="button" className={buttonSecondary} onClick={() => openServer(spot.serverId, spot.channelId)}>
              <Trans>Watch stream</Trans>
            </button>
          ) : null}
        </div>
        <p className="home-muted">
          <Faces people={people} />{' '}
          {friendsHere > 0 ? (
            friendsHere === 1 ? (
              <Trans>{friendsHere} friend here</Trans>
            ) : (
              <Trans>{friendsHere} friends here</Trans>
            )
          ) : (
            <Trans>{everyone} in voice</Trans>
          )}
        </p>
      </section>
    );
  } else if (summaries.length > 0) {
    const summary = summaries.find((entry) => entry.unread > 0) ?? summaries[0]!;
    const server = store.servers.find((entry) => entry.id === summary.id) as (Server & { bannerUrl?: string }) | undefined;
    const art = server?.bannerUrl || summary.art;
    const count = countText(summary.unread, 99);
    const channel = summary.topChannel;
    hero = (
      <section className="home-hero" data-edit-region="homeHero" aria-label={summary.name}>
        {art ? <img className="home-hero-art" src={art} alt="" /> : null}
        <p className="home-hero-kicker">{summary.unread > 0 ? <Trans>Most active</Trans> : <Trans>Your server</Trans>}</p>
        <h3>{summary.name}</h3>
        <p>
          {summary.unread === 0 ? (
            <Trans>Nobody's in voice right now.</Trans>
          ) : channel ? (
            <Trans>
              <strong>{count} new</strong> in #{channel}.
            </Trans>
          ) : (
            <Trans>
              <strong>{count} new</strong> messages.
            </Trans>
          )}
        </p>
        <button type="button" className={buttonPrimary} onClick={() => openServer(summary.id, summary.topChannelId)}>
          {channel ? <Trans>Open #{channel}</Trans> : <Trans>Open server</Trans>}
        </button>
      </section>
    );
  } else {
    hero = (
      <section className="home-hero" data-edit-region="homeHero" aria-label={t`Find a server`}>
        <p className="home-hero-kicker">
          <Trans>Get started</Trans>
        </p>
        <h3>
          <Trans>Find your people</Trans>
        </h3>
        <p>
          <Trans>Join a server from Discover, or ask a friend for an invite.</Trans>
        </p>
        <button type="button" className={buttonPrimary} onClick={() => navigate('/dashboard?view=discover')}>
          <Trans>Browse Discover</Trans>
        </button>
      </section>
    );
  }

  // Reputation.
  const levels = effectiveLevels(mojo.levels);
  const rules = effectiveRules(mojo.rules);
  const info = levelForPoints(mojo.total, levels);
  const level = info.level;
  const name = levelName(level);
  const total = mojo.total;
  const fraction = info.nextLevelAt === null ? 0 : Math.min(1, (total - info.levelStart) / (info.nextLevelAt - info.levelStart));
  const marker = trackMarker(level, levels.length, fraction);
  const remaining = info.remaining;
  const nextName = levelName(level + 1);
  const firstSummary = summaries[0];
  const cards: HomeCard[] = useMemo(
    () =>
      buildHomeCards({
        lifetime: rows.lifetime,
        daily: rows.daily,
        rules,
        earned: mojo.earned,
        earnedWhileOpen: earnedHere,
        requestCount,
        goPending: () => navigate('/dashboard?view=friends&tab=pending'),
        spotlight: spot
          ? { title: liveTitle, includesMe: spot.includesMe, friendNames: spot.friendIds.map(nameOf).filter((n): n is string => !!n), people, open: () => openServer(spot.serverId, spot.channelId) }
          : null,
        firstSummary: firstSummary ? { open: () => openServer(firstSummary.id, firstSummary.topChannelId) } : null,
        dailyCap: mojo.dailyCap,
        dailyEarned: mojo.dailyEarned,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rows, rules, mojo.earned, earnedHere, requestCount, spot?.channelId, spot?.includesMe, liveTitle, firstSummary?.id, mojo.dailyCap, mojo.dailyEarned],
  );
  const earnedBefore = rows.lifetime.filter((row) => mojo.earned.includes(row.key) && !earnedHere.includes(row.key));

  return (
    <div className="home-wide" data-edit-row="home" data-testid="home-wide">
      <div className="home-main" data-edit-region="homeMain">
        <header className="home-greeting">
          <h2 data-testid="home-greeting">
            {greetingFor(hour)} {me?.name || me?.username}
          </h2>
          <p className="home-subline" data-testid="home-subline">
            {subline}
          </p>
        </header>
        {hero}
        {summaries.length > 0 ? (
          <section className="home-jump" data-edit-region="homeJump" aria-label={t`Jump back in`}>
            <h3 className="home-section-title">
              <Trans>Jump back in</Trans>
            </h3>
            <div className="home-tiles">
              {summaries.map((summary) => {
                const count = countText(summary.unread, 99);
                const channel = summary.topChannel;
                const inVoice = summary.inVoice;
                return (
                  <button key={summary.id} type="button" className="home-tile" onClick={() => openServer(summary.id, summary.topChannelId)}>
                    {summary.art ? <img src={summary.art} alt="" loading="lazy" /> : <span className="home-tile-initial">{nameInitial(summary.name)}</span>}
                    <span className="home-tile-name">{summary.name}</span>
                    <span className="home-muted">
                      {summary.unread > 0 ? (
                        channel ? (
                          <Trans>
                            <strong>{count} new</strong> in #{channel}
                          </Trans>
                        ) : (
                          <Trans>
                            <strong>{count} new</strong>
                          </Trans>
                        )
                      ) : inVoice > 0 ? (
                        <Trans>{inVoice} in voice</Trans>
                      ) : (
                        <Trans>Quiet right now</Trans>
                      )}
                    </span>
                  </button>
                );
              })}
            </div>
          </section>
        ) : null}
        <section className="home-mojo" data-edit-region="homeMojo" aria-label={t`Your Mojo`}>
          <div className="home-row">
            <h3 className="home-section-title">
              <Trans>Your Mojo</Trans>
            </h3>
            <span className="home-grow" />
            <button type="button" className="home-link" onClick={() => navigate('/settings?tab=mojo')}>
              <Trans>How Mojo works</Trans>
            </button>
          </div>
          <div className="home-mojo-summary" aria-label={t`Level ${level}, ${name}. ${total} Mojo.`}>
            <strong className="home-mojo-total">
              {total}
              {info.nextLevelAt !== null ? <span className="home-muted"> / {info.nextLevelAt}</span> : null}
            </strong>
            <span>
              <Trans>
                Level {level} · {name}
              </Trans>
            </span>
            <span className="home-muted">
              {info.nextLevelAt !== null ? (
                <Trans>
                  {remaining} Mojo to <strong>{nextName}</strong>. Only you can see this.
                </Trans>
              ) : (
                <Trans>Top level. Only you can see this.</Trans>
              )}
            </span>
          </div>
          <div className="home-track" data-testid="mojo-track">
            <div className="home-track-bar">
              <span className="home-track-marker" data-testid="mojo-marker" style={{ left: `${marker}%` }} />
            </div>
            <ol className="home-track-levels">
              {levels.map((threshold, index) => {
                const i = index + 1;
                return (
                  <li key={i} className={cx('home-track-step', `home-track-step--${trackStep(i, level)}`)} data-step={trackStep(i, level)}>
                    <span className="home-track-badge">{i === levels.length ? <Crown size={12} aria-label={String(i)} /> : i}</span>
                    <span className="home-track-name">{levelName(i)}</span>
                    <span className="home-muted">{threshold}</span>
                  </li>
                );
              })}
            </ol>
          </div>
          <div className="home-cards">
            {cards.map((card) => (
              <article key={card.key} className={cx('home-card', `home-card--${card.kind}`, card.done && 'home-card--done')} data-testid="home-card">
                <p className="home-card-kind">
                  {card.done ? <Trans>Done</Trans> : card.kind === 'live' ? <Trans>Live now</Trans> : card.kind === 'daily' ? <Trans>Daily</Trans> : <Trans>One-time</Trans>}
                  {card.done ? (
                    <Check size={14} aria-label={t`Done`} />
                  ) : card.points !== null ? (
                    <span className="home-card-points">+{card.points} Mojo</span>
                  ) : null}
                </p>
                <h4>{card.label}</h4>
                <p className="home-muted">{card.hint}</p>
                {card.kind === 'daily' && card.dots ? (
                  <p className="home-dots">
                    {Array.from({ length: card.dots.dots }, (_, i) => (
                      <span key={i} className={cx('home-dot-step', i < card.dots!.filled && 'home-dot-step--on')} data-filled={i < card.dots!.filled} />
                    ))}
                    <span className="home-muted">
                      {mojo.dailyCap > 0 ? `${Math.min(mojo.dailyEarned, mojo.dailyCap)} / ${mojo.dailyCap} ` : ''}
                      <Trans>today</Trans>
                    </span>
                  </p>
                ) : null}
                {card.faces ? <Faces people={card.faces} /> : null}
                {!card.done ? (
                  <button type="button" className={buttonSecondary} onClick={card.go}>
                    {card.cta}
                  </button>
                ) : null}
              </article>
            ))}
          </div>
          {earnedBefore.length === 1 ? (
            <p className="home-muted">
              {(() => {
                const label = earnedBefore[0]!.label;
                const points = rulePoints(rules, earnedBefore[0]!.key) ?? 0;
                return (
                  <Trans>
                    <strong>{label}</strong> — done, +{points}. Nothing you earn ever goes away.
                  </Trans>
                );
              })()}
            </p>
          ) : earnedBefore.length > 1 ? (
            <p className="home-muted">
              {(() => {
                const done = earnedBefore.length;
                const all = rows.lifetime.length;
                return (
                  <Trans>
                    <strong>
                      {done} of {all} firsts done.
                    </strong>{' '}
                    Nothing you earn ever goes away.
                  </Trans>
                );
              })()}
            </p>
          ) : null}
        </section>
      </div>
      <FriendsPanel friendDetails={friendDetails} pendingDetails={pendingDetails} onAddFriend={() => navigate('/dashboard?view=friends&tab=search')} />
    </div>
  );
}
