// Who a request or socket acts as, once its access token checked out.
import type { UserRow } from "../domain/accounts.js";
import type { Aal } from "./tokens.js";

export interface AuthIdentity {
  userId: string;
  sessionId: string;
  aal: Aal;
  user: UserRow;
}
