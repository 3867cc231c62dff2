export { createWebhook, deleteWebhook, listChannelWebhooks, listWebhooks, updateWebhook, type Webhook, type WebhookResult } from './actions.ts';
