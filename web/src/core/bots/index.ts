// Bots: the bots back end's client, the consent list and the address rules of
// bot developers' links.
export { configureAddress, maskApiKey, maskDevToken, maskSecret, webLink } from './addresses.ts';
export { consentList, DEFAULT_CONSENT_PERMISSIONS, ELEVATED_PERMISSIONS, elevatedCount, isElevated, unionOf, type ConsentList } from './consent.ts';
export {
  botCategories,
  botService,
  convertToBot,
  DISCOVERY_PAGE_SIZE,
  generateBotApiKey,
  listServerBots,
  loadOwnProfile,
  removeServerBot,
  resubmitBot,
  SERVER_BOTS_PAGE_SIZE,
  updateBotProfile,
  type BotCategory,
  type DevToken,
  type DevTokenPreview,
  type DiscoveredBot,
  type ServerBot,
  type ServerBotPage,
} from './service.ts';
