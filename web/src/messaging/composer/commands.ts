// Slash commands of the message box: text commands rewrite the message,
// "gif" opens the GIF tab, "nick" changes the server nickname.
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';

export type SlashCommandKind = 'text' | 'action' | 'api';

export interface SlashCommand {
  name: string;
  description: MessageDescriptor;
  kind: SlashCommandKind;
  serversOnly?: boolean;
  /** Text commands: the message that replaces what was typed. */
  rewrite?: (args: string) => string;
}

const appended = (figure: string) => (args: string) => (args ? `${args} ${figure}` : figure);

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  { name: 'shrug', description: msg`Appends ¯\\_(ツ)_/¯ to your message`, kind: 'text', rewrite: appended('¯\\_(ツ)_/¯') },
  { name: 'tableflip', description: msg`Appends (╯°□°)╯︵ ┻━┻ to your message`, kind: 'text', rewrite: appended('(╯°□°)╯︵ ┻━┻') },
  { name: 'unflip', description: msg`Appends ┬─┬ ノ( ゜-゜ノ) to your message`, kind: 'text', rewrite: appended('┬─┬ ノ( ゜-゜ノ)') },
  { name: 'me', description: msg`Sends an action message in italics`, kind: 'text', rewrite: (args) => `*${args}*` },
  { name: 'spoiler', description: msg`Wraps your message in spoiler tags`, kind: 'text', rewrite: (args) => `||${args}||` },
  { name: 'gif', description: msg`Search for a GIF to send`, kind: 'action' },
  { name: 'nick', description: msg`Change your server nickname`, kind: 'api', serversOnly: true },
];

/** The command a text starting with "/" names, with its arguments; null for anything else. */
export function parseSlashCommand(text: string): { command: SlashCommand; args: string } | null {
  if (!text.startsWith('/')) return null;
  const space = text.indexOf(' ');
  const name = text.slice(1, space < 0 ? undefined : space);
  const command = SLASH_COMMANDS.find((entry) => entry.name === name);
  if (!command) return null;
  return { command, args: space < 0 ? '' : text.slice(space + 1) };
}
