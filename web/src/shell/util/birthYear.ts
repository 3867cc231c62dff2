// Age rules of the birth-year questions and the under-age sign-out notice.

export const minimumAge = 13;
const UNDERAGE_KEY = 'velmor:underage-signout';

export function isValidBirthYear(year: number, now: Date = new Date()): boolean {
  return Number.isInteger(year) && year >= 1900 && year <= now.getFullYear();
}

export function isUnderage(birthYear: number, now: Date = new Date()): boolean {
  return now.getFullYear() - birthYear < minimumAge;
}

/** Notes, for the sign-in page of this tab, that the account was signed out as under age. */
export function markUnderageSignout(): void {
  try {
    window.sessionStorage.setItem(UNDERAGE_KEY, '1');
  } catch {
    // Without storage the sign-in page simply shows no notice.
  }
}

/** Whether the under-age sign-out was noted; clears the note. */
export function consumeUnderageSignout(): boolean {
  try {
    if (window.sessionStorage.getItem(UNDERAGE_KEY) !== '1') return false;
    window.sessionStorage.removeItem(UNDERAGE_KEY);
    return true;
  } catch {
    return false;
  }
}
