// The server store, its actions, nonces and hydration: every other module
// imports servers from here.
export * from '../serverStore/index.ts';
export * from './actions.ts';
export { uploadServerImage } from './serverImages.ts';
export { createCategory, deleteCategory, editCategory, reorderCategories, reorderChannel, type CategoryFields } from './categoryActions.ts';
export { hydrateServerEntry, hydrateSessionReady, onBundleSection, SESSION_READY_FAILED_TOAST } from './hydrate.ts';
export { useServerStore, type ServerStoreView } from './useServerStore.ts';
export { requestPublicServer, requestServerCategories } from './requests.ts';
export {
  activeFilterCount,
  directoryParams,
  DISCOVERY_PAGE_SIZE,
  DISCOVERY_TAGS,
  fetchDirectory,
  SERVER_DISCOVERY_CATEGORIES,
  type DirectoryEntry,
  type DirectoryPage,
  type DirectoryQuery,
  type DiscoverySort,
} from './discovery.ts';
export {
  EMPTY_GUIDE,
  fetchServerGuide,
  guideFromAnswer,
  guideVisible,
  saveServerGuide,
  GUIDE_BODY_MAX,
  GUIDE_RESOURCES_MAX,
  GUIDE_TITLE_MAX,
  RESOURCE_DESCRIPTION_MAX,
  RESOURCE_TITLE_MAX,
  type GuideResource,
  type ServerGuideRecord,
} from './guide.ts';
export { loadServerVerification, requestServerVerification, shownVerificationState, type ServerVerificationRecord, type VerificationState } from './verification.ts';
// The realtime processors of servers and channels, the session bundle and reconnection.
export { registerChannelProcessors } from './channelProcessor.ts';
export { registerServerProcessors } from './serverProcessor.ts';
export { registerReadyProcessors } from './readyProcessor.ts';
export { registerReconnectProcessors } from './reconnectProcessor.ts';
