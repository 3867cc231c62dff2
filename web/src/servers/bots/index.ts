// Bots and applications views: the server's Bots tab with adding by token, the
// bot consent dialog, the bot and app browsers, and the app picture tile.
export { AppTile } from './AppTile.tsx';
export { BotDevTokenInvite, type BotDevTokenInviteProps } from './BotDevTokenInvite.tsx';
export { BotInviteConsent, type BotInviteConsentProps } from './BotInviteConsent.tsx';
export { CleanServerBotSettings, openBotConfiguration } from './CleanServerBotSettings.tsx';
