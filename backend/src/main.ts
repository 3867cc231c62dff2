// Entry of the local back end: read the settings, start the server, print the address in a
// line scripts can wait for, and shut down cleanly on SIGTERM or SIGINT.
import { ConfigError, loadConfig } from "./config.js";
import { createBackend } from "./server.js";

async function main(): Promise<void> {
  const config = loadConfig();
  const backend = await createBackend(config);
  const url = await backend.listen();
  backend.app.log.info(
    { dataDir: config.dataDir, devMode: config.devMode, clientOrigins: config.clientOrigins },
    "backend started",
  );
  console.log(
    config.devMode
      ? "[backend] development mode (VELMOR_DEV_MODE=1): the development mailbox, switches and realtime fault knobs are served"
      : "[backend] development mode off: no development routes are served",
  );
  // Scripts wait for this exact line and read the port from it.
  console.log(`[backend] listening on ${url}`);

  let stopping = false;
  const stop = (signal: NodeJS.Signals) => {
    if (stopping) {
      console.error(`[backend] ${signal} again: exiting without waiting`);
      process.exit(1);
    }
    stopping = true;
    console.log(`[backend] ${signal} received, shutting down`);
    const forced = setTimeout(() => {
      console.error("[backend] shutdown took longer than 10 s: exiting");
      process.exit(1);
    }, 10_000);
    forced.unref();
    backend.close().then(
      () => {
        console.log("[backend] stopped");
        process.exitCode = 0;
      },
      (error: unknown) => {
        console.error("[backend] error during shutdown:", error);
        process.exitCode = 1;
      },
    );
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

main().catch((error: unknown) => {
  if (error instanceof ConfigError) {
    console.error(`[backend] configuration error: ${error.message}`);
  } else {
    console.error("[backend] failed to start:", error);
  }
  process.exit(1);
});
