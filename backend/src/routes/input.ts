// Reading request input with clear refusals: every field is checked for its type and size here,
// so route code works with plain, trusted values and bad input answers 400 with a message that
// names the field.
import type { FastifyRequest } from "fastify";
import { HttpError } from "../errors.js";

export type Fields = Record<string, unknown>;

export function badRequest(message: string, code = "VALIDATION_ERROR"): HttpError {
  return new HttpError(400, code, message);
}

/** The JSON body as an object; an absent body is an empty one. */
export function bodyOf(request: FastifyRequest): Fields {
  const body = request.body;
  if (body === undefined || body === null) return {};
  if (typeof body !== "object" || Array.isArray(body)) throw badRequest("The request body must be a JSON object.");
  return body as Fields;
}

export function queryOf(request: FastifyRequest): Fields {
  return (request.query ?? {}) as Fields;
}

export function optionalText(fields: Fields, name: string, maxLength: number): string | undefined {
  const value = fields[name];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw badRequest(`"${name}" must be text.`);
  if (value.length > maxLength) throw badRequest(`"${name}" must be at most ${maxLength} characters.`);
  return value;
}

export function requiredText(fields: Fields, name: string, maxLength: number): string {
  const value = optionalText(fields, name, maxLength);
  if (value === undefined || value.trim() === "") throw badRequest(`"${name}" is required.`);
  return value;
}

// The same address rule the client applies: something, "@", something, ".", something.
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const EMAIL_MAX_LENGTH = 254;

export function isEmailAddress(text: string): boolean {
  return text.length <= EMAIL_MAX_LENGTH && EMAIL_PATTERN.test(text);
}

export function requiredEmail(fields: Fields, name = "email"): string {
  const email = requiredText(fields, name, EMAIL_MAX_LENGTH).trim();
  if (!isEmailAddress(email)) throw badRequest("Please enter a valid email address.", "INVALID_EMAIL");
  return email;
}

export const PASSWORD_MIN_LENGTH = 8;
// scrypt runs over the whole password: an upper bound keeps one request from costing much more.
export const PASSWORD_MAX_LENGTH = 1024;

export function requiredNewPassword(fields: Fields, name: string): string {
  const password = optionalText(fields, name, PASSWORD_MAX_LENGTH);
  if (password === undefined || password.length < PASSWORD_MIN_LENGTH) {
    throw badRequest(`Password must be at least ${PASSWORD_MIN_LENGTH} characters long.`, "WEAK_PASSWORD");
  }
  return password;
}

/** A password being checked (not chosen): any non-empty text within the bound. */
export function requiredPassword(fields: Fields, name: string): string {
  const password = optionalText(fields, name, PASSWORD_MAX_LENGTH);
  if (password === undefined || password === "") throw badRequest(`"${name}" is required.`);
  return password;
}
