// Link previews: the http(s) links of a message become embeds. Only hosts of the allow-list
// setting are fetched (each redirect hop is checked again), with a time limit and a size limit;
// a media link gives a media embed, a page a link card from its meta tags. Failures give nothing.
import type { MessagesConfig } from "./config.js";

export type Embed = Record<string, unknown>;

const MAX_LINKS = 5;
const MAX_REDIRECTS = 3;
const LINK = /https?:\/\/[^\s<>"']+/gi;
/** Embed types the unfurler makes (an edit replaces these and keeps the others). */
export const UNFURLED_TYPES = new Set(["link", "article", "image", "video", "gifv", "audio"]);

/** The distinct http(s) links of a text, in order (at most five); links in angle brackets are not previewed. */
export function linksOf(content: string): string[] {
  const found: string[] = [];
  for (const match of content.matchAll(LINK)) {
    const before = content[match.index! - 1];
    if (before === "<") continue;
    const link = match[0].replace(/[).,!?;:]+$/, "");
    if (!found.includes(link)) found.push(link);
    if (found.length === MAX_LINKS) break;
  }
  return found;
}

export function hostAllowed(url: URL, hosts: readonly string[]): boolean {
  if (url.protocol !== "http:" && url.protocol !== "https:") return false;
  if (url.username || url.password) return false;
  const host = url.host.toLowerCase();
  return hosts.includes(host) || hosts.includes(url.hostname.toLowerCase());
}

interface Fetched {
  url: URL;
  contentType: string;
  body: string;
}

/** GETs an allowed address, following at most three redirects that stay on the list. */
async function fetchAllowed(start: URL, config: MessagesConfig, fetcher: typeof fetch): Promise<Fetched | null> {
  let url = start;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), config.unfurlTimeoutMs);
  try {
    for (let hop = 0; hop <= MAX_REDIRECTS; hop++) {
      if (!hostAllowed(url, config.unfurlHosts)) return null;
      const answer = await fetcher(url, { redirect: "manual", signal: controller.signal, headers: { accept: "text/html,image/*,video/*,audio/*;q=0.9,*/*;q=0.1" } });
      if (answer.status >= 300 && answer.status < 400) {
        const next = answer.headers.get("location");
        await answer.body?.cancel();
        if (!next) return null;
        url = new URL(next, url);
        continue;
      }
      if (!answer.ok) {
        await answer.body?.cancel();
        return null;
      }
      const contentType = (answer.headers.get("content-type") ?? "").split(";")[0]!.trim().toLowerCase();
      if (!contentType.startsWith("text/html")) {
        await answer.body?.cancel();
        return { url, contentType, body: "" };
      }
      return { url, contentType, body: await limitedText(answer, config.unfurlMaxBytes) };
    }
    return null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/** The start of a body, at most `max` bytes. */
async function limitedText(answer: Response, max: number): Promise<string> {
  const reader = answer.body?.getReader();
  if (!reader) return "";
  const chunks: Uint8Array[] = [];
  let size = 0;
  while (size < max) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    size += value.byteLength;
  }
  await reader.cancel().catch(() => undefined);
  return new TextDecoder().decode(Buffer.concat(chunks).subarray(0, max));
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'", apos: "'" };
const decode = (text: string) => text.replace(/&(amp|lt|gt|quot|#39|apos);/g, (_, name: string) => ENTITIES[name]!);

/** The meta tags of a page (property or name to content) and its title. */
export function pageMeta(html: string): { meta: Map<string, string>; title: string | null } {
  const meta = new Map<string, string>();
  for (const tag of html.matchAll(/<meta\b[^>]*>/gi)) {
    const attributes = new Map<string, string>();
    for (const attribute of tag[0].matchAll(/([a-zA-Z:-]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) {
      attributes.set(attribute[1]!.toLowerCase(), decode(attribute[3] ?? attribute[4] ?? ""));
    }
    const key = (attributes.get("property") ?? attributes.get("name"))?.toLowerCase();
    const content = attributes.get("content");
    if (key && content !== undefined && !meta.has(key)) meta.set(key, content.trim());
  }
  const title = /<title[^>]*>([^<]*)<\/title>/i.exec(html)?.[1];
  return { meta, title: title ? decode(title).trim() : null };
}

const clip = (text: string | undefined | null, max: number) => (text ? [...text].slice(0, max).join("") : undefined);

function httpUrl(raw: string | undefined, base: URL): string | undefined {
  if (!raw) return undefined;
  try {
    const url = new URL(raw, base);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : undefined;
  } catch {
    return undefined;
  }
}

/** The embed of one fetched address. */
export function embedOf(link: string, fetched: Fetched): Embed | null {
  const { contentType } = fetched;
  if (contentType.startsWith("image/")) return { type: "image", url: link, image: { url: link } };
  if (contentType.startsWith("video/")) return { type: "video", url: link, video: { url: link } };
  if (contentType.startsWith("audio/")) return { type: "audio", url: link, audio: { url: link } };
  if (!contentType.startsWith("text/html")) return null;
  const { meta, title } = pageMeta(fetched.body);
  const shownTitle = meta.get("og:title") ?? meta.get("twitter:title") ?? title;
  const description = meta.get("og:description") ?? meta.get("description") ?? meta.get("twitter:description");
  if (!shownTitle && !description) return null;
  const image = httpUrl(meta.get("og:image") ?? meta.get("twitter:image"), fetched.url);
  const siteName = meta.get("og:site_name");
  const embed: Embed = {
    type: meta.get("og:type") === "article" ? "article" : "link",
    url: link,
    ...(shownTitle ? { title: clip(shownTitle, 256) } : {}),
    ...(description ? { description: clip(description, 1024) } : {}),
    ...(siteName ? { provider: { name: clip(siteName, 256), url: fetched.url.origin } } : {}),
    ...(image ? { thumbnail: { url: image } } : {}),
  };
  return embed;
}

/** The embeds of a message's links; hosts off the list are never contacted. */
export async function unfurlLinks(content: string, config: MessagesConfig, fetcher: typeof fetch = fetch): Promise<Embed[]> {
  if (config.unfurlHosts.length === 0) return [];
  const embeds: Embed[] = [];
  for (const link of linksOf(content)) {
    let url: URL;
    try {
      url = new URL(link);
    } catch {
      continue;
    }
    if (!hostAllowed(url, config.unfurlHosts)) continue;
    const fetched = await fetchAllowed(url, config, fetcher);
    const embed = fetched ? embedOf(link, fetched) : null;
    if (embed) embeds.push(embed);
  }
  return embeds;
}
