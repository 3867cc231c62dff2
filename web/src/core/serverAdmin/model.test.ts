import { describe, expect, it } from 'vitest';
import { actionLabel, auditDetailRows, groupByDay, pagerInfo, radioStep, splitBlockedWords } from './model.ts';

describe('server administration rules', () => {
  it.each([
    [0, 1, { pages: 1, from: 0, to: 0, shown: false }],
    [10, 1, { pages: 1, from: 1, to: 10, shown: false }],
    [11, 1, { pages: 2, from: 1, to: 10, shown: true }],
    [11, 2, { pages: 2, from: 11, to: 11, shown: true }],
  ])('the pager of ten with %i rows on page %i', (total, page, expected) => {
    expect(pagerInfo(page, total)).toEqual(expected);
  });

  it.each([
    ['bad, , words,', ['bad', 'words']],
    [' one ,two,,three , ', ['one', 'two', 'three']],
    ['', []],
  ])('blocked words %j', (text, words) => {
    expect(splitBlockedWords(text)).toEqual(words);
  });

  it.each([
    ['member_ban', 'Member Ban'],
    ['role_update', 'Role Update'],
    ['kick', 'Kick'],
    ['', 'Unknown'],
    [undefined, 'Unknown'],
  ])('action %j reads %j', (action, label) => {
    expect(actionLabel(action)).toBe(label);
  });

  it('turns changes and details into detail rows', () => {
    expect(
      auditDetailRows({
        changes: [
          { key: 'topic', new_value: 'News' },
          { key: 'old_name', old_value: 'a' },
          { key: 'is_nsfw', old_value: false, new_value: true },
        ],
      }),
    ).toEqual([
      { kind: 'added', key: 'topic', newValue: 'News' },
      { kind: 'removed', key: 'old name', oldValue: 'a' },
      { kind: 'change', key: 'is nsfw', oldValue: 'No', newValue: 'Yes' },
    ]);
    // A true flag and an empty text: one row, the flag with "Yes".
    expect(auditDetailRows({ details: { pinned: true, note: '' } })).toEqual([{ kind: 'detail', key: 'pinned', value: 'Yes' }]);
    expect(auditDetailRows({ details: { gone: null, long: 'x'.repeat(90), obj: { a: 1 } } })).toEqual([
      { kind: 'detail', key: 'gone', value: '—' },
      { kind: 'detail', key: 'long', value: `${'x'.repeat(80)}…` },
      { kind: 'detail', key: 'obj', value: '{"a":1}' },
    ]);
    expect(auditDetailRows({ details: 'plain words' })).toEqual([{ kind: 'text', value: 'plain words' }]);
  });

  it('groups entries under today, yesterday, their day, or unknown', () => {
    const now = new Date(2026, 4, 10, 12, 0);
    const at = (d: number, h: number) => new Date(2026, 4, d, h).toISOString();
    const groups = groupByDay([{ timestamp: at(10, 9) }, { timestamp: at(10, 1) }, { timestamp: at(9, 23) }, { timestamp: at(3, 8) }, { timestamp: null }], now);
    expect(groups.map((group) => [group.key, group.entries.length])).toEqual([
      ['today', 2],
      ['yesterday', 1],
      ['2026-05-03', 1],
      ['unknown', 1],
    ]);
  });

  it.each([
    [0, 'ArrowUp', 3],
    [0, 'ArrowLeft', 3],
    [3, 'ArrowDown', 0],
    [1, 'ArrowRight', 2],
    [1, 'Enter', null],
  ])('radio card %i with %s goes to %j of four', (index, key, next) => {
    expect(radioStep(index, key, 4)).toBe(next);
  });
});
