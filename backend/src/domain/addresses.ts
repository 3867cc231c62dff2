// Address rules shared by the bot and OAuth2 families: what may be shown as a link, and what may
// receive a redirect with an authorization code.

/** The address when it parses as an absolute http or https URL, else null. */
export function webAddress(text: string): URL | null {
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

/** Schemes that run or read something in the receiving browser instead of leaving for a site. */
export const UNSAFE_REDIRECT_SCHEMES: ReadonlySet<string> = new Set(["javascript:", "data:", "vbscript:", "file:", "blob:"]);

/**
 * Why `text` cannot be a redirect URI (null: it can): it must be absolute, carry no fragment and
 * use none of the unsafe schemes. Custom schemes of installed apps are allowed.
 */
export function redirectUriProblem(text: string): string | null {
  if (text.trim() !== text || text === "") return "must not be blank or padded";
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return "must be an absolute address";
  }
  if (text.includes("#")) return "must not have a fragment";
  if (UNSAFE_REDIRECT_SCHEMES.has(url.protocol.toLowerCase())) return `must not use the ${url.protocol} scheme`;
  return null;
}
