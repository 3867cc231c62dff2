// OAuth2: the consent flow's requests and redirect rule, the app directory,
// the developer's clients (OAuth2Store) and their games.
export {
  appCategories,
  APP_PAGE_SIZE,
  authorizeAddress,
  CONSENT_PARAMS,
  consentDetails,
  consentErrorMessage,
  consentParams,
  decideConsent,
  deleteAppGame,
  discoverApps,
  listAppGames,
  randomState,
  regenerateClientSecret,
  resubmitClient,
  saveAppGame,
  type Category,
  type ConsentDetails,
  type ConsentParams,
  type DirectoryApp,
} from './actions.ts';
export { clampPlayers, gameProblem, redirectUrisToSave, type AppGameDraft, type GameProblem } from './forms.ts';
export { followableRedirect, UNSAFE_SCHEMES } from './redirect.ts';
export {
  createClient,
  deleteClient,
  directoryStatus,
  listClients,
  oauth2Store,
  OAUTH2_SCOPES,
  resetError,
  setPage,
  updateClient,
  type OAuth2Client,
  type OAuth2ClientBody,
} from './store.ts';
