import { describe, expect, it } from 'vitest';
import { PERMISSIONS } from '../permissions/index.ts';
import { configureAddress, consentList, elevatedCount, maskApiKey, maskDevToken, maskSecret, unionOf, webLink } from './index.ts';

describe('configure address', () => {
  it.each([
    ['https://bots.test/dash', 'https://bots.test/dash?server_id=S1&platform=kolvan'],
    ['https://bots.test/dash?lang=de&x=1', 'https://bots.test/dash?lang=de&x=1&server_id=S1&platform=kolvan'],
    ['http://127.0.0.1:9/c?server_id=OLD&platform=web&keep=1', 'http://127.0.0.1:9/c?server_id=S1&platform=kolvan&keep=1'],
    ['javascript:alert(document.cookie)', null],
    ['JavaScript://bots.test/%0aalert(1)', null],
    ['data:text/html,<script>1</script>', null],
    ['not a url', null],
    ['', null],
  ])('%s', (dashboard, expected) => {
    expect(configureAddress(dashboard, 'S1')).toBe(expected);
  });

  it('links open only for http and https', () => {
    expect([webLink('https://a.test/x'), webLink('ftp://a.test'), webLink('javascript:1'), webLink(undefined)]).toEqual(['https://a.test/x', null, null, null]);
  });
});

describe('masks', () => {
  it.each([
    [maskApiKey('vbk_ABCDEFGHIJKLMNOPQRSTUVWXYZ'), `vbk_ABCD${'•'.repeat(24)}WXYZ`],
    [maskDevToken('vbdt_1234567890abcdef'), `vbdt_1234${'•'.repeat(20)}`],
    [maskSecret(), '•'.repeat(32)],
  ])('%s', (masked, expected) => expect(masked).toBe(expected));
});

describe('bot consent list', () => {
  it('a bot asking nothing is offered the nine defaults unticked; ticking Kick Members counts one elevated permission', () => {
    const list = consentList(0);
    expect(list.isDefault).toBe(true);
    expect(list.offered).toEqual(
      ['VIEW_CHANNELS', 'SEND_MESSAGES', 'READ_MESSAGE_HISTORY', 'EMBED_LINKS', 'ADD_REACTIONS', 'MANAGE_CHANNELS', 'MANAGE_ROLES', 'KICK_MEMBERS', 'BAN_MEMBERS'].map(
        (name) => PERMISSIONS[name as keyof typeof PERMISSIONS],
      ),
    );
    expect(list.initial).toEqual([]);
    expect(elevatedCount([PERMISSIONS.KICK_MEMBERS])).toBe(1);
    expect(elevatedCount([PERMISSIONS.SEND_MESSAGES, PERMISSIONS.VIEW_CHANNELS])).toBe(0);
  });

  it('a bot asking for bits is offered exactly those, in the table order, all ticked', () => {
    const asked = unionOf([PERMISSIONS.SEND_MESSAGES, PERMISSIONS.VIEW_CHANNELS, PERMISSIONS.PIN_MESSAGES]);
    const list = consentList(asked);
    expect(list).toEqual({ offered: [PERMISSIONS.VIEW_CHANNELS, PERMISSIONS.SEND_MESSAGES, PERMISSIONS.PIN_MESSAGES], initial: list.offered, isDefault: false });
    expect(unionOf(list.initial)).toBe(asked);
    expect(consentList(null).isDefault).toBe(true);
  });
});
