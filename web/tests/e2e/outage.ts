// A loopback TCP relay in front of the local back end, so a test can take the
// back end away from the browser and bring it back on the same address
// without restarting it. While down, every connection is closed as soon as it
// opens (the browser sees a network failure) and counted.
import net from 'node:net';
import type { AddressInfo } from 'node:net';

export interface Relay {
  /** The address the browser uses instead of the back end's. */
  url: string;
  /** Connections refused since the last `down()`. */
  refused(): number;
  down(): void;
  up(): void;
  close(): Promise<void>;
}

export async function startRelay(target: string): Promise<Relay> {
  const { hostname, port } = new URL(target);
  const open = new Set<net.Socket>();
  let isDown = false;
  let refused = 0;

  const server = net.createServer((client) => {
    if (isDown) {
      refused += 1;
      client.destroy();
      return;
    }
    const upstream = net.connect(Number(port), hostname);
    open.add(client);
    open.add(upstream);
    const drop = () => {
      client.destroy();
      upstream.destroy();
      open.delete(client);
      open.delete(upstream);
    };
    client.on('error', drop).on('close', drop);
    upstream.on('error', drop).on('close', drop);
    client.pipe(upstream);
    upstream.pipe(client);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${address.port}`,
    refused: () => refused,
    down() {
      isDown = true;
      refused = 0;
      for (const socket of open) socket.destroy();
      open.clear();
    },
    up() {
      isDown = false;
    },
    async close() {
      for (const socket of open) socket.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
