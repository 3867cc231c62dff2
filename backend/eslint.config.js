// Lint setup for the back end: the recommended rules of ESLint and typescript-eslint, and the
// layering rule that SQL statements are written only in the data layer (src/domain/, and the
// connection and migrations in src/db/). The import rules are in .dependency-cruiser.cjs.
import js from "@eslint/js";
import tseslint from "typescript-eslint";

const STATEMENT_MESSAGE = "SQL statements live in src/domain/: call a domain function instead.";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", ".data/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.ts"],
    ignores: ["src/domain/**", "src/db/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        { selector: "CallExpression[callee.property.name=/^(prepare|pragma)$/]", message: STATEMENT_MESSAGE },
        { selector: "CallExpression[callee.property.name='exec'][callee.object.name='db']", message: STATEMENT_MESSAGE },
        { selector: "CallExpression[callee.property.name='exec'][callee.object.property.name='db']", message: STATEMENT_MESSAGE },
      ],
    },
  },
  {
    files: ["**/*.cjs"],
    languageOptions: { sourceType: "commonjs", globals: { module: "writable", require: "readonly" } },
    rules: { "@typescript-eslint/no-require-imports": "off" },
  },
);
