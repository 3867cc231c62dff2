// Import rules of the back end, checked by `npm run lint` (dependency-cruiser).
//
// How a feature joins: its REST family is one module in src/routes/ listed in routes/index.ts; its
// socket events one module in src/realtime/ listed in realtime/index.ts; its rows, records and
// statements in src/domain/. Routes and realtime modules read input, check rights and call domain
// functions; only domain/ (and the connection and migrations in db/) touch SQLite.
/** @type {import("dependency-cruiser").IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: "no-circular",
      severity: "error",
      comment: "Modules form no import circle (type-only imports count too).",
      from: { path: "^src/" },
      to: { circular: true },
    },
    {
      name: "sqlite-only-in-data-layer",
      severity: "error",
      comment: "Only the data layer (domain/ and db/) uses the SQLite driver.",
      from: { path: "^src/", pathNot: "^src/(domain|db)/" },
      to: { path: "(^|/)node_modules/better-sqlite3/|^better-sqlite3$" },
    },
    {
      name: "domain-not-into-routes",
      severity: "error",
      comment: "The data layer does not depend on the REST or realtime surface.",
      from: { path: "^src/domain/" },
      to: { path: "^src/(routes|realtime)/" },
    },
    {
      name: "not-to-unresolvable",
      severity: "error",
      comment: "Every import resolves.",
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default", "types"],
      extensions: [".ts", ".js", ".mjs", ".cjs", ".d.ts"],
    },
    moduleSystems: ["es6", "cjs"],
  },
};
