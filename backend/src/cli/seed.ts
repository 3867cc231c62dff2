// `npm run seed`: creates (or finds) the demo account and server in the configured data folder.
import { ConfigError, loadConfig } from "../config.js";
import { openDatabase } from "../db/database.js";
import { seed } from "../domain/seed.js";

try {
  const config = loadConfig();
  const db = openDatabase(config.dataDir);
  try {
    const result = await seed(db, config);
    const state = (created: boolean) => (created ? "created" : "already present");
    console.log(
      `[seed] account ${result.user.email} (username "${result.user.username}", id ${result.user.id}): ` +
        `${state(result.user.created)}; password: the value of VELMOR_DEMO_PASSWORD` +
        (result.user.created ? "" : " when the account was created"),
    );
    console.log(
      `[seed] server "${result.server.name}" (id ${result.server.id}): ${state(result.server.created)}`,
    );
    for (const server of result.onboardingServers) console.log(`[seed] onboarding server "${server.name}" (id ${server.id})`);
    console.log(`[seed] data folder: ${config.dataDir}`);
  } finally {
    db.close();
  }
} catch (error) {
  const message = error instanceof ConfigError ? `configuration error: ${error.message}` : error;
  console.error("[seed] failed:", message);
  process.exitCode = 1;
}
