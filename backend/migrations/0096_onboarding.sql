-- First-run onboarding: the interests a public server is offered under (comma-separated interest
-- ids such as "gaming,art"; empty keeps it out of the suggestions), and the starter server a new
-- user of a language is joined to.

ALTER TABLE servers ADD COLUMN interest_tags TEXT NOT NULL DEFAULT '';

CREATE TABLE onboarding_starter_servers (
  lang      TEXT PRIMARY KEY,
  server_id TEXT NOT NULL REFERENCES servers (id) ON DELETE CASCADE
);
