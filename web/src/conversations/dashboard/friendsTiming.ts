/** How long a row reads "Request sent" after a request from this page. */
export const REQUEST_SENT_MS = 2600;
