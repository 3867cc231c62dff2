// The in-app games client's least calls, answered from a one-game fixture: starting a session
// gives the address of the game page on its own origin (`VELMOR_GAMES_URL`; none when unset) with
// a launch token and a match id; the leaderboard is empty.
import { randomBytes } from "node:crypto";
import type { FastifyInstance } from "fastify";
import { requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { newId } from "../db/ids.js";
import { HttpError } from "../errors.js";
import { bodyOf, queryOf } from "./input.js";

/** The one game this back end knows. */
export const FIXTURE_GAME_ID = "harbour-dice";

const unknownGame = () => new HttpError(404, "GAME_NOT_FOUND", "No such game.");

export function gamesRoutes(app: FastifyInstance, ctx: AppContext): void {
  const auth = requireAuth(ctx);

  app.post("/games/sessions", { preHandler: auth }, async (request) => {
    const body = bodyOf(request);
    if (body.gameId !== FIXTURE_GAME_ID) throw unknownGame();
    const base = ctx.config.messages.gamesUrl;
    return {
      success: true,
      session: {
        gameId: FIXTURE_GAME_ID,
        gameUrl: base ? `${base}/game.html` : null,
        launchToken: randomBytes(16).toString("base64url"),
        matchId: newId(),
      },
    };
  });

  app.get("/games/leaderboard", { preHandler: auth }, async (request) => {
    if (queryOf(request).game !== FIXTURE_GAME_ID) throw unknownGame();
    return { success: true, leaderboard: [], sort: "score" };
  });
}
