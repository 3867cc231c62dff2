import { describe, expect, it } from 'vitest';
import { toPlainText } from './plainText.ts';

describe('message text as plain text', () => {
  it.each([
    ['marks of emphasis go', '***all*** **bold** __under__ *it* _it_ ~~gone~~', 'all bold under it it gone'],
    ['links keep their text', 'see [the docs](https://docs.example.test) now', 'see the docs now'],
    ['code keeps its content', 'run `npm test` or\n```sh\nnpm run build\n```', 'run npm test or\nnpm run build'],
    ['line marks go and list items become bullets', '# Title\n> quoted\n-# small\n- one\n2. two', 'Title\nquoted\nsmall\n• one\n• two'],
    ['tokens take their plain form', '||secret|| <@&moderatorsrole01> <:party:123> :thumbsup: $x$', 'secret @moderatorsrole01 :party: 👍 x'],
    ['known mentions by name; blank lines and runs of spaces fold', `<@abcdefghijklmnop>   said\n\n\nhi`, '@ada said\nhi'],
    ['a snake_case word keeps its underscores', 'the my_var_name field', 'the my_var_name field'],
  ])('%s', (_case, input, output) => {
    expect(toPlainText(input, { mentionResolver: (id) => (id === 'abcdefghijklmnop' ? 'ada' : null) })).toBe(output);
  });
});
