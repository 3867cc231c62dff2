#!/usr/bin/env node
// The key pair that signs integration files in development and test builds.
//
//   node scripts/integrations-key.mjs            prints the public key (base64, 56 characters),
//                                                making the pair first when there is none
//   node scripts/integrations-key.mjs sign FILE  writes FILE.minisig, a minisign signature of FILE
//   node scripts/integrations-key.mjs update     prints the public-key file of a second pair, the
//                                                development update key, as base64 (152 characters)
//
// The pair lives in .run/keys/ (never committed): integrations.pub is a
// minisign public-key file, integrations.key holds the secret half as PKCS #8
// PEM with the key id. Release builds take their public key from the build
// setting VELMOR_INTEGRATIONS_PUBKEY instead. The update pair (update.pub,
// update.key) lets a local release build configure; builds for users take the
// real update key from VELMOR_UPDATE_PUBKEY.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dir = path.join(root, '.run', 'keys');
const pubFile = path.join(dir, 'integrations.pub');
const keyFile = path.join(dir, 'integrations.key');

function ensurePair(pubFile, keyFile, comment) {
  if (fs.existsSync(pubFile) && fs.existsSync(keyFile)) return;
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32);
  const keyId = crypto.randomBytes(8);
  const pub = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const pem = privateKey.export({ format: 'pem', type: 'pkcs8' });
  fs.writeFileSync(keyFile, JSON.stringify({ keyId: keyId.toString('hex'), pem }) + '\n', { mode: 0o600 });
  const text = comment ?? `minisign public key ${Buffer.from(keyId).reverse().toString('hex').toUpperCase()}`;
  fs.writeFileSync(pubFile, `untrusted comment: ${text}\n${pub}\n`);
}

function publicKeyText() {
  return fs.readFileSync(pubFile, 'utf8').split('\n')[1].trim();
}

function sign(file) {
  const { keyId, pem } = JSON.parse(fs.readFileSync(keyFile, 'utf8'));
  const key = crypto.createPrivateKey(pem);
  const content = fs.readFileSync(file);
  const hash = crypto.createHash('blake2b512').update(content).digest();
  const signature = crypto.sign(null, hash, key);
  const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${path.basename(file)}\thashed`;
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), key);
  const line = Buffer.concat([Buffer.from('ED'), Buffer.from(keyId, 'hex'), signature]).toString('base64');
  fs.writeFileSync(
    `${file}.minisig`,
    `untrusted comment: signature from the Velmor development integrations key\n${line}\ntrusted comment: ${trusted}\n${global.toString('base64')}\n`,
  );
}

if (process.argv[2] === 'update') {
  const updatePub = path.join(dir, 'update.pub');
  ensurePair(updatePub, path.join(dir, 'update.key'));
  process.stdout.write(fs.readFileSync(updatePub).toString('base64') + '\n');
  process.exit(0);
}
ensurePair(pubFile, keyFile, 'Velmor development integrations key');
if (process.argv[2] === 'sign') {
  if (!process.argv[3]) {
    console.error('usage: node scripts/integrations-key.mjs sign FILE');
    process.exit(2);
  }
  sign(process.argv[3]);
} else {
  process.stdout.write(publicKeyText() + '\n');
}
