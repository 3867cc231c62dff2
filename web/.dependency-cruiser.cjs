// The web client's import rules, checked by `npm run lint` (dependency-cruiser).
//
// How a feature joins:
// - Its data (state, actions, processors, hooks) lives in `src/core/<feature>/`
//   and the rest of the client reaches it only through `src/core/<feature>/index.ts`
//   (types included). Files of one feature folder import each other freely.
// - Its views live in a top-level folder (`src/messaging/`, `src/servers/`,
//   `src/conversations/`, `src/auth/`, …); views call the feature's actions and
//   never `src/core/api/` themselves.
// - `src/core/` never imports the view folders.
// - Sign-out and sign-in are a registry (`src/core/lifecycle/`), the realtime
//   processors a table (`src/core/realtime/eventRouter.ts`): a feature joins
//   both from its own folder, so neither imports the features.
// - No import circle anywhere in `src/`.
/** @type {import('dependency-cruiser').IConfiguration} */

// Files that read features' inner state on purpose: unit tests and the
// fakes and page hooks that only test builds carry.
const TEST_SUPPORT = [
  '\\.test\\.tsx?$',
  '\\.bench\\.ts$',
  '^src/core/testing/',
  '^src/core/testHooks(\\.types)?\\.ts$',
  '^src/core/realtime/realtimeTestHooks\\.ts$',
  '^src/messaging/testPage/',
  '^src/notifications/testPage/',
];

/** A core feature's inner file: anything in `src/core/<feature>/` but its index.ts. */
const CORE_INNER = '^src/core/[^/]+/(?!index\\.ts$).+';

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'An import circle: break it with a registry the features join, or move the shared part down.',
      from: { path: '^src/' },
      to: { circular: true },
    },
    {
      name: 'feature-door',
      severity: 'error',
      comment: "Outside a core feature folder, import only its index.ts (export what you need there).",
      from: { path: '^src/(core/[^/]+(?=/)|(?!core/)[^/]+(?=/))', pathNot: TEST_SUPPORT },
      to: { path: CORE_INNER, pathNot: '^src/$1/' },
    },
    {
      name: 'feature-door-top',
      severity: 'error',
      comment: "Modules at the top of src/ or src/core/ reach a core feature only through its index.ts.",
      from: { path: '^src/(core/)?[^/]+$', pathNot: TEST_SUPPORT },
      to: { path: CORE_INNER },
    },
    {
      name: 'no-api-in-views',
      severity: 'error',
      comment: 'Views (.tsx) call the feature\'s actions; only actions talk to the REST client.',
      from: { path: '^src/.+\\.tsx$' },
      to: { path: '^src/core/api/' },
    },
    {
      name: 'core-not-views',
      severity: 'error',
      comment: 'The data layer does not import the view folders.',
      from: { path: '^src/core/' },
      to: { path: '^src/(messaging|servers|conversations|auth)/' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^src/locales/' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.app.json' },
    enhancedResolveOptions: {
      extensions: ['.ts', '.tsx', '.js', '.json'],
    },
  },
};
