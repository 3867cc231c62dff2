import { describe, expect, it } from 'vitest';
import { classifyLink, confirmExternalLink, externalLinkState, trustDomain } from './linkGuard.ts';

const ORIGIN = 'https://app.velmor.test';

describe('link guard', () => {
  it.each([
    ['/servers', 'open'],
    ['https://app.velmor.test/x', 'open'],
    ['mailto:someone@example.test', 'open'],
    ['tel:+4912345', 'open'],
    ['http://localhost:3000/a', 'open'],
    ['https://Trusted.Example/x', 'open'],
    ['https://sub.trusted.example/x', 'ask'],
    ['https://elsewhere.example/x', 'ask'],
    ['javascript:alert(1)', 'refuse'],
    [' JavaScript:alert(1)', 'refuse'],
    ['data:text/html,<script>1</script>', 'refuse'],
    ['file:///etc/passwd', 'refuse'],
    [`blob:${ORIGIN}/0f3c`, 'refuse'],
    ['vbscript:msgbox', 'refuse'],
    ['http://[::1', 'refuse'],
  ])('%s: %s', (link, verdict) => {
    expect(classifyLink(link, ORIGIN, new Set(['trusted.example'])).verdict).toBe(verdict);
  });

  it('opens the dialog for an untrusted host and never for a refused link; trusting a host lasts', () => {
    expect(confirmExternalLink('javascript:alert(1)')).toBe(false);
    expect(externalLinkState.isOpen).toBe(false);
    expect(confirmExternalLink('https://Other.Example/page')).toBe(false);
    expect(externalLinkState).toMatchObject({ isOpen: true, url: 'https://Other.Example/page', domain: 'other.example' });
    externalLinkState.isOpen = false;
    trustDomain('other.example');
    expect(confirmExternalLink('https://other.example/again')).toBe(true);
    expect(JSON.parse(localStorage.getItem('velmor-trusted-domains')!)).toContain('other.example');
  });
});
