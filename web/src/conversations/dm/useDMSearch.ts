// The search behind the direct-message sidebar's field: people and
// conversations with matching messages, one request per pause in typing, and
// only the answer of the latest request applied.
import { useCallback, useEffect, useRef, useState } from 'react';
import { logger } from '../../core/logger.ts';
import { searchPeopleAndConversations, type DmSearchResults } from '../../core/search/index.ts';

const log = logger('useDMSearch');

export const DM_SEARCH_DEBOUNCE_MS = 300;

const EMPTY: DmSearchResults = { users: [], conversations: [] };

export function useDMSearch() {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<DmSearchResults>(EMPTY);
  const [isSearching, setIsSearching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const requestNumber = useRef(0);
  const waiting = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelWaiting = () => {
    if (waiting.current !== null) clearTimeout(waiting.current);
    waiting.current = null;
  };

  const searchImmediate = useCallback(async (text: string, limit = 10) => {
    if (!text.trim()) {
      setResults(EMPTY);
      setIsSearching(false);
      return;
    }
    const number = ++requestNumber.current;
    setIsSearching(true);
    setError(null);
    try {
      const answer = await searchPeopleAndConversations(text, limit);
      if (number !== requestNumber.current) return;
      setResults(answer);
    } catch (failure) {
      if (number !== requestNumber.current) return;
      log.error('DM search error:', failure);
      setError(failure instanceof Error ? failure.message : String(failure));
      setResults(EMPTY);
    } finally {
      if (number === requestNumber.current) setIsSearching(false);
    }
  }, []);

  const search = useCallback(
    (text: string) => {
      setQuery(text);
      cancelWaiting();
      if (!text.trim()) {
        requestNumber.current++;
        setResults(EMPTY);
        setIsSearching(false);
        return;
      }
      setIsSearching(true);
      waiting.current = setTimeout(() => {
        waiting.current = null;
        void searchImmediate(text);
      }, DM_SEARCH_DEBOUNCE_MS);
    },
    [searchImmediate],
  );

  const clearSearch = useCallback(() => {
    cancelWaiting();
    requestNumber.current++;
    setQuery('');
    setResults(EMPTY);
    setIsSearching(false);
    setError(null);
  }, []);

  useEffect(() => cancelWaiting, []);

  const hasResults = results.users.length > 0 || results.conversations.length > 0;
  return { query, results, isSearching, error, hasResults, search, clearSearch, searchImmediate };
}
