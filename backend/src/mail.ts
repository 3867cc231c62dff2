// Outgoing account e-mail (verification and password-reset links). This back end has no mail
// server: in development mode messages land in an in-memory mailbox that developers and tests
// read through GET /api/dev/mailbox; otherwise delivery is not configured, and the flows that
// must send a link refuse with 503 instead of claiming a message went out.
import { randomUUID } from "node:crypto";
import { HttpError } from "./errors.js";

export type MailKind = "verify-email" | "reset-password";

export interface OutgoingMail {
  to: string;
  kind: MailKind;
  subject: string;
  text: string;
  /** The one-time token inside the link, so tests need not parse the text. */
  token: string;
  link: string;
}

export interface StoredMail extends OutgoingMail {
  id: string;
  createdAt: string;
}

export interface Mailer {
  /** False when messages cannot reach anyone; callers check before they promise a link. */
  readonly available: boolean;
  send(mail: OutgoingMail): void;
}

/** Throws the 503 the mail-sending flows answer when no delivery exists. */
export function requireMailDelivery(mailer: Mailer): void {
  if (!mailer.available) {
    throw new HttpError(503, "MAIL_UNAVAILABLE", "E-mail delivery is not configured on this server.");
  }
}

const MAILBOX_LIMIT = 500;

export class DevMailbox implements Mailer {
  readonly available = true;
  private readonly messages: StoredMail[] = [];

  send(mail: OutgoingMail): void {
    this.messages.push({ ...mail, id: randomUUID(), createdAt: new Date().toISOString() });
    if (this.messages.length > MAILBOX_LIMIT) this.messages.splice(0, this.messages.length - MAILBOX_LIMIT);
  }

  /** Messages to one address (compared without case), oldest first; all of them without one. */
  list(to?: string): StoredMail[] {
    const wanted = to?.trim().toLowerCase();
    return this.messages.filter((m) => wanted === undefined || m.to.toLowerCase() === wanted);
  }
}

export class UndeliverableMailer implements Mailer {
  readonly available = false;

  send(): void {
    requireMailDelivery(this);
  }
}
