// The shape of the end-to-end tests' page hook (src/core/testHooks.ts), in a
// module of its own so the tests can import the type without the client.

/** What a test reads of the session. */
export interface SessionView {
  isAuthenticated: boolean;
  isLoading: boolean;
  userId: string | null;
  jwt: string | null;
  error: string | null;
  refreshToken: string | null;
  sessionId: string | null;
}

/** A request's outcome as plain data (errors cannot cross into the test). */
export type RequestOutcome = { ok: true; body: unknown } | { ok: false; name: string; status?: number; message: string };

/** What a test reads of the data layer's stores. */
export interface DataStoresView {
  servers: Record<string, unknown>[];
  serverChannels: Record<string, Record<string, unknown>[]>;
  serverCategories: Record<string, Record<string, unknown>[]>;
  currentServerId: string | null;
  currentChannelId: string | null;
  myMemberData: Record<string, unknown>;
  unreadCounts: Record<string, number>;
  serverUnreadTotals: Record<string, number>;
  dmUnreadCounts: Record<string, number>;
  mentionCounts: Record<string, number>;
  localReadMessageIds: Record<string, string>;
  loadedServers: string[];
  error: string | null;
  permissionSeeds: Record<string, unknown>;
  /** Server id to {server: set, <channel id>: set}. */
  userPermissions: Record<string, Record<string, number>>;
}

/** What a test reads of one message buffer. */
export interface BufferView {
  /** The window, oldest first (every field of each message). */
  messages: Record<string, unknown>[];
  olderCount: number;
  newerCount: number;
  ready: boolean;
  hasMoreBefore: boolean;
  hasMoreAfter: boolean;
  gapCount: number;
  pendingNonces: string[];
  version: number;
}

/** What a test reads of the message store and the outgoing queue. */
export interface MessageStoreView {
  activeChannelId: string | null;
  channels: Record<string, BufferView>;
  queue: { queued: number; active: number; retrying: number };
}

/** An event the realtime router dispatched, as it arrived. */
export interface DispatchedEvent {
  event: string;
  seq: number | null;
  payload: unknown;
}

export interface RealtimeView {
  status: 'disconnected' | 'connecting' | 'connected' | 'reconnecting';
  authenticated: boolean;
  attempt: number;
  nextRetryAt: number | null;
  connected: boolean;
  sessionId: string | null;
  lastSeq: number;
  generation: number;
}

export interface RealtimeTestHooks {
  /** Starts the realtime layer (as the shell does after sign-in) and records what the router dispatches. */
  start(): void;
  state(): RealtimeView;
  /** Every dispatched event since `start`, in order. */
  events(): DispatchedEvent[];
}

/** A shared-document event a page received or sent. */
export interface TaskDocEvent {
  event: string;
  taskId: string;
  update: string | null;
}

export interface TaskTestHooks {
  /** "TASK_DOC_UPDATE" and "TASK_DOC_SYNC_REQUEST" events this page received, in order. */
  received(): TaskDocEvent[];
  /** "TASK_DOC_*" events this page sent, in order. */
  sent(): TaskDocEvent[];
  /** The task store's tasks. */
  tasks(): Record<string, unknown>[];
  /** Sends a client event with the access token, bypassing every check of the page. */
  emitRaw(event: string, payload: unknown): boolean;
}

/** What a test reads of the people stores. */
export interface PeopleStoresView {
  friends: Record<string, unknown>[];
  pendingRequests: Record<string, unknown>[];
  sentRequests: Record<string, unknown>[];
  blockedUsers: Record<string, unknown>[];
  dmBlockedBy: Record<string, true>;
  conversations: Record<string, unknown>[];
  memberListItems: Record<string, unknown>[];
  memberListGroups: { id: string; count: number }[];
  onlineCount: number;
  memberListFailed: boolean;
  presence: Record<string, Record<string, unknown>>;
  inbox: { entries: Record<string, unknown>[]; unreadCount: number; loaded: boolean };
}

export interface PeopleTestHooks {
  stores(): PeopleStoresView;
  /** Who types in a channel (or a post in it, or a conversation by the other user's id). */
  typists(channelId: string, threadPostId?: string): Record<string, unknown>[];
  /** Runs a people action (friends, conversations, inbox, notification settings, profiles, member lists) by name. */
  action(name: string, args?: unknown[]): Promise<unknown>;
  /** Sends a client event on the page's socket; false when it is not connected. */
  emit(event: string, payload?: Record<string, unknown>): boolean;
}

/** Calls in test pages (rooms join the back end's media relay). */
export interface VoiceTestHooks {
  marker: string;
  /** The call state as plain data: device, connection phase and attempt, room, voice states, reconnect, media flags. */
  state(): Record<string, unknown>;
  join(serverId: string, channelId: string): Promise<boolean>;
  leave(): Promise<void>;
  toggleMute(): Promise<void>;
  toggleScreenShare(): Promise<void>;
  /** Rooms made from now on refuse to start audio until a click. */
  blockAutoplay(blocked: boolean): void;
  /** Adds remote participants to the current room (no relay peer behind them). */
  addRemoteParticipants(identities: string[]): number;
  /** Marks who speaks in the current room. */
  setSpeakers(identities: string[]): void;
}

/** Media settings, the device tests and the microphone processing in test pages. */
export interface CallsTestHooks {
  /** Test results, permissions, the last region pings and which noise filter build loaded, as plain data. */
  state(): Record<string, unknown>;
  /** Runs the microphone test to its end (or `stopAfterMs`) and answers its result. */
  microphoneTest(stopAfterMs?: number): Promise<Record<string, unknown>>;
  /** Plays the last recording; answers whether it played and for how long (seconds). */
  playRecording(): Promise<{ played: boolean; duration: number | null }>;
  cameraTest(): Promise<Record<string, unknown>>;
  echoTest(): Promise<Record<string, unknown>>;
  /** The processor on the published microphone: its name, whether the noise filter node runs, and the filter build loaded. */
  micProcessor(): { name: string | null; filtering: boolean; gain: number | null; build: string | null; wasmUrl: string | null };
  /** Loads the plain (not SIMD) noise filter build from now on. */
  forcePlainNoiseFilter(plain: boolean): void;
  /** A shallow merge into the audio settings, as the settings page does. */
  updateAudioSettings(patch: Record<string, unknown>): Promise<void>;
}

export interface VelmorTestHooks {
  /** Calls in test pages: rooms join the back end's relay; the call state and a few actions. */
  voice: VoiceTestHooks;
  calls: CallsTestHooks;
  /** Puts users into a voice channel of the client's voice-state store (no call connects them). */
  setVoiceStates(serverId: string, channelId: string, states: { userId: string; username?: string; avatarUrl?: string | null; isMuted?: boolean; selfStream?: boolean }[]): void;
  /** The back-end base URL this page chose. */
  apiBackend: string;
  session(): SessionView;
  /** `apiFetch` of a registry key, with the key's path parameters. */
  request(key: string, params?: string[], options?: Record<string, unknown>): Promise<RequestOutcome>;
  login(email: string, password: string, captchaToken?: string): Promise<unknown>;
  register(
    email: string,
    password: string,
    name: string,
    username: string,
    captchaToken: string | null,
    birthYear: number | null,
  ): Promise<unknown>;
  logout(): Promise<void>;
  initialize(): Promise<void>;
  getJWT(): Promise<string | null>;
  refreshAccessToken(): Promise<string | null>;
  setClientBoot(on: boolean): void;
  /** A plain copy of the server and permission stores. */
  dataStores(): DataStoresView;
  /** This user's screening status in a server ("accepted", "pending_approval", ...), or null. */
  screeningStatus(serverId: string): string | null;
  /** The app's web address that message links and invite links start with. */
  appUrl(): string;
  /** What the permission store answers for a named permission in a server, or in one of its channels. */
  hasPermission(serverId: string, name: string, channelId?: string): boolean;
  /** Runs a server store action by name (records passed as plain data) and answers its result. */
  serverAction(name: string, args?: unknown[]): Promise<unknown>;
  /** A plain copy of the message buffers and the queue's counts. */
  messageStore(): MessageStoreView;
  /**
   * Runs a message store, sending or unread operation by name and answers its
   * result as plain data. `markViewing` answers nothing; `releaseViewing`
   * (conversation id) ends the views it counted.
   */
  messageAction(name: string, args?: unknown[]): Promise<unknown>;
  realtime: RealtimeTestHooks;
  people: PeopleTestHooks;
  tasks: TaskTestHooks;
}

declare global {
  interface Window {
    __velmorTest?: VelmorTestHooks;
  }
}
