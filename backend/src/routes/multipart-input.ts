// Reading the file of a multipart upload. A body the parser cannot read (no boundary, broken
// framing, too many parts) is a request without a usable file: 400 NO_FILE. A file over its limit
// answers the caller's own refusal; refusals already made, and faults of our own such as a disk
// error, pass through unchanged.
import type { FastifyInstance } from "fastify";
import { HttpError } from "../errors.js";
import { badRequest } from "./input.js";

export const noFile = (what = "file") => badRequest(`Send the ${what} as multipart form data in the field "file".`, "NO_FILE");

/** Errors of the operating system (file system, streams to disk) carry the call that failed. */
const isSystemError = (error: unknown) => error instanceof Error && typeof (error as NodeJS.ErrnoException).syscall === "string";

export async function readingMultipart<T>(
  app: FastifyInstance,
  read: () => Promise<T>,
  tooLarge: () => HttpError,
  what = "file",
): Promise<T> {
  try {
    return await read();
  } catch (error) {
    if (error instanceof HttpError || isSystemError(error)) throw error;
    if (error instanceof app.multipartErrors.RequestFileTooLargeError) throw tooLarge();
    throw noFile(what);
  }
}
