// Runs drizzle-orm's own migrator (better-sqlite3) and `migration-plan-verify
// -layout drizzle` over the same directories and reports whether they agree:
// the check must fail exactly the trees in which the migrator skipped a
// script or failed.
//
// Each case is a directory as it is now; it shipped one journal entry at a
// time. The migrator is run on one database with each of those directories
// in turn (the first entry, the first two, ...), as a deployment after each
// change does, then with the directory as it is. It skipped something when
// a .sql file of the directory has no row in __drizzle_migrations (rows
// hold the SHA-256 of the script's text).
//
// usage: node drizzle_differential.js BINARY WORKDIR   (tools/drizzle_differential.sh
// installs the packages and calls it)
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const Database = require('better-sqlite3');
const { drizzle } = require('drizzle-orm/better-sqlite3');
const { migrate } = require('drizzle-orm/better-sqlite3/migrator');

const [binary, work] = process.argv.slice(2);
if (!binary || !work) {
  console.error('usage: node drizzle_differential.js BINARY WORKDIR');
  process.exit(2);
}

const T = 1700000000000;
const table = (tag) => `CREATE TABLE t_${tag.replace(/[^A-Za-z0-9_]/g, '_')} (id integer);`;

// Each case: the journal's entries now ([idx, when, tag]), the scripts on
// disk now (default: one per entry), and what the check must say.
const cases = [
  { name: 'clean', entries: [[0, T + 1000, '0000_a'], [1, T + 2000, '0001_b'], [2, T + 3000, '0002_c']] },
  { name: 'late stamp', entries: [[0, T + 1000, '0000_a'], [1, T + 2000, '0001_b'], [2, T + 1500, '0002_c']] },
  { name: 'stamp equal to the last', entries: [[0, T + 1000, '0000_a'], [1, T + 2000, '0001_b'], [2, T + 2000, '0002_c']] },
  {
    name: 'stamp below an earlier one',
    entries: [[0, T + 1000, '0000_a'], [1, T + 3000, '0001_b'], [2, T + 2000, '0002_c'], [3, T + 2500, '0003_d']],
  },
  {
    name: 'missing script',
    entries: [[0, T + 1000, '0000_a'], [1, T + 2000, '0001_b'], [2, T + 3000, '0002_c']],
    scripts: ['0000_a', '0002_c'],
  },
  {
    name: 'unlisted script',
    entries: [[0, T + 1000, '0000_a'], [1, T + 2000, '0001_b']],
    scripts: ['0000_a', '0001_b', '0002_extra'],
  },
  {
    name: 'late stamp that shipped, then a later entry',
    entries: [[0, T + 1000, '0000_a'], [1, T + 2000, '0001_b'], [2, T + 1500, '0002_c'], [3, T + 4000, '0003_d']],
  },
  { name: 'clean, one entry', entries: [[0, T + 1000, '0000_init']] },
  {
    name: 'clean, timestamp prefixes',
    entries: [[0, T + 1000, '20240101000000_a'], [1, T + 2000, '20240102000000_b']],
  },
];

function writeTree(dir, entries, scripts) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, 'meta'), { recursive: true });
  const journal = {
    version: '7',
    dialect: 'sqlite',
    entries: entries.map(([idx, when, tag]) => ({ idx, version: '6', when, tag, breakpoints: true })),
  };
  fs.writeFileSync(path.join(dir, 'meta', '_journal.json'), JSON.stringify(journal, null, 2));
  for (const tag of scripts) fs.writeFileSync(path.join(dir, tag + '.sql'), table(tag));
}

function runMigrator(dir, dbPath) {
  const sqlite = new Database(dbPath);
  try {
    migrate(drizzle(sqlite), { migrationsFolder: dir });
    return null;
  } catch (e) {
    return (e && e.message) || String(e);
  } finally {
    sqlite.close();
  }
}

function recordedHashes(dbPath) {
  const sqlite = new Database(dbPath);
  try {
    return new Set(sqlite.prepare('select hash from __drizzle_migrations').all().map((r) => r.hash));
  } catch {
    return new Set();
  } finally {
    sqlite.close();
  }
}

function runCheck(dir) {
  try {
    execFileSync(binary, ['-layout', 'drizzle', '-dir', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
    return { status: 0, out: '' };
  } catch (e) {
    return { status: e.status, out: String(e.stdout || '') + String(e.stderr || '') };
  }
}

fs.mkdirSync(work, { recursive: true });
let disagreements = 0;
for (const [i, c] of cases.entries()) {
  const scripts = c.scripts || c.entries.map((e) => e[2]);
  const dir = path.join(work, `case${i}`);
  const dbPath = path.join(work, `case${i}.db`);
  fs.rmSync(dbPath, { force: true });
  // As it shipped, one entry at a time, then as it is.
  let error = null;
  for (let k = 1; k < c.entries.length && error === null; k++) {
    const shipped = c.entries.slice(0, k);
    const shippedTags = new Set(shipped.map((e) => e[2]));
    writeTree(dir, shipped, scripts.filter((t) => shippedTags.has(t)));
    error = runMigrator(dir, dbPath);
  }
  writeTree(dir, c.entries, scripts);
  if (error === null) error = runMigrator(dir, dbPath);
  const recorded = recordedHashes(dbPath);
  const skipped = scripts.filter((tag) => {
    const text = fs.readFileSync(path.join(dir, tag + '.sql'), 'utf8');
    return !recorded.has(crypto.createHash('sha256').update(text).digest('hex'));
  });
  const migratorBad = error !== null || skipped.length > 0;
  const check = runCheck(dir);
  const checkBad = check.status === 3;
  const agree = migratorBad === checkBad && (check.status === 0 || check.status === 3);
  if (!agree) disagreements++;
  const migrator = error ? `failed (${error})` : skipped.length ? `skipped ${skipped.join(', ')}` : 'applied all';
  console.log(`${agree ? 'agree' : 'DISAGREE'}: ${c.name}: migrator ${migrator}; check status ${check.status}`);
  if (!agree || check.status !== 0) {
    for (const line of check.out.split('\n')) if (line.startsWith('- ') || line.includes('error')) console.log('    ' + line);
  }
}
console.log(`${cases.length} trees, ${disagreements} disagreements`);
process.exit(disagreements ? 1 : 0);
