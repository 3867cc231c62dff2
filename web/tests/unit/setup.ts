// Shared set-up of the unit tests. Testing Library's waits (findBy…, waitFor) give up after 1 s by
// default; a lazily loaded page can take longer than that while the other suites of a full run
// share the machine, so the waits get the same room as the tests themselves.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
