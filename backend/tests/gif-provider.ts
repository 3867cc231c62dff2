// A stand-in for the GIF and sticker search services on loopback: Tenor's answer form over a few
// generated one-frame GIFs that it serves itself, trending terms, and counts of every request
// and share, for the back end's proxy routes and the browser tests.
import http from "node:http";
import type { AddressInfo } from "node:net";

/** A one-pixel GIF of the given palette colour. */
function gif(r: number, g: number, b: number): Buffer {
  const bytes = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");
  bytes[13] = r;
  bytes[14] = g;
  bytes[15] = b;
  return bytes;
}

const ITEMS = [
  { id: "101", title: "Cat waving", words: ["cat", "wave", "hello"], colour: [200, 120, 40] },
  { id: "102", title: "Cat sleeping", words: ["cat", "sleep"], colour: [40, 120, 200] },
  { id: "103", title: "Dog dancing", words: ["dog", "dance", "party"], colour: [60, 200, 90] },
  { id: "104", title: "Party popper", words: ["party", "yay"], colour: [220, 60, 160] },
] as const;

export interface GifProvider {
  /** The provider's base URL (give it as VELMOR_GIF_PROVIDER_URL and VELMOR_STICKER_PROVIDER_URL). */
  url: string;
  /** The host media addresses use (give it as VELMOR_STICKER_MEDIA_HOSTS). */
  host: string;
  /** Each request's path and query, in order. */
  requests: string[];
  /** Each share's id and term. */
  shares: { id: string; q: string }[];
  close(): Promise<void>;
}

export async function startGifProvider(): Promise<GifProvider> {
  const requests: string[] = [];
  const shares: { id: string; q: string }[] = [];
  let base = "";
  const result = (item: (typeof ITEMS)[number]) => ({
    id: item.id,
    title: item.title,
    content_description: item.title,
    url: `${base}/view/${item.id}`,
    media_formats: {
      // The full rendition carries a query string, as real media addresses often do.
      gif: { url: `${base}/media/${item.id}.gif?cid=fixture` },
      mp4: { url: `${base}/media/${item.id}.mp4` },
      tinygif: { url: `${base}/media/${item.id}-tiny.gif` },
      nanogif: { url: `${base}/media/${item.id}-nano.gif` },
    },
  });
  const server = http.createServer((request, response) => {
    const url = new URL(request.url ?? "/", base);
    const json = (value: unknown) => {
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify(value));
    };
    const media = /^\/media\/(\d+)(?:-tiny|-nano)?\.gif$/.exec(url.pathname);
    if (media) {
      const item = ITEMS.find((entry) => entry.id === media[1]);
      if (!item) return void response.writeHead(404).end();
      response.writeHead(200, { "Content-Type": "image/gif", "Access-Control-Allow-Origin": "*" });
      return void response.end(gif(item.colour[0], item.colour[1], item.colour[2]));
    }
    requests.push(url.pathname + url.search);
    const limit = Number(url.searchParams.get("limit") ?? 20);
    switch (url.pathname) {
      case "/search": {
        const q = (url.searchParams.get("q") ?? "").toLowerCase();
        const found = ITEMS.filter((item) => item.words.some((word) => word.includes(q)));
        const from = Number(url.searchParams.get("pos") ?? 0);
        const page = found.slice(from, from + limit);
        return json({ results: page.map(result), next: from + limit < found.length ? String(from + limit) : "" });
      }
      case "/featured":
      case "/trending":
        return json({ results: ITEMS.slice(0, limit).map(result), next: "" });
      case "/trending_terms":
        return json({ results: ["cat", "party", "dog"] });
      case "/registershare":
        shares.push({ id: url.searchParams.get("id") ?? "", q: url.searchParams.get("q") ?? "" });
        return json({});
      default:
        response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  base = `http://127.0.0.1:${port}`;
  return {
    url: base,
    host: `127.0.0.1:${port}`,
    requests,
    shares,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
