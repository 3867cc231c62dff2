// The title of a thread or forum post, read from a request.
import { THREAD_TITLE_MAX } from "../domain/threads.js";
import { badRequest } from "./input.js";

/** The trimmed title, refused when empty or longer than the limit. */
export function threadTitleOf(value: unknown): string {
  if (typeof value !== "string") throw badRequest('"title" must be text.');
  const title = value.trim();
  if (title.length === 0) throw badRequest("A thread needs a name.");
  if ([...title].length > THREAD_TITLE_MAX) throw badRequest(`A thread name can be at most ${THREAD_TITLE_MAX} characters.`);
  return title;
}
