// The minimum age: a birth year is required at registration and asked of older accounts that lack
// one. A year that makes someone younger than 13 is refused at registration and, given later,
// disables the account (the caller signs it out everywhere).
import { HttpError } from "../errors.js";

export const MINIMUM_AGE = 13;

/** A whole year from 1900 to the current one (a number, or four digits as text). */
export function readBirthYear(value: unknown, now: number): number {
  const year = typeof value === "string" && /^\d{4}$/.test(value.trim()) ? Number(value) : value;
  const current = new Date(now).getUTCFullYear();
  if (typeof year !== "number" || !Number.isInteger(year) || year < 1900 || year > current) {
    throw new HttpError(400, "INVALID_BIRTH_YEAR", "Please enter the year you were born.");
  }
  return year;
}

/** Counted in calendar years, as the client counts it. */
export function isUnderage(year: number, now: number): boolean {
  return new Date(now).getUTCFullYear() - year < MINIMUM_AGE;
}

export const underageError = () =>
  new HttpError(403, "UNDERAGE", "Velmor is for people aged 13 and over.", {}, { type: "account_underage" });
