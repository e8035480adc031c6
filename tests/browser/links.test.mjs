// The native build's page in headless Chromium: every file shows as one link with its name,
// and following a link arrives at exactly that file, whatever its name holds; the tags of
// MP3 files show as the text they hold, whatever character set they were written in.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

// Installed into the build folder, so it is found from there rather than from this file.
const require = createRequire(path.join(process.env.TOLVANE_BROWSER_MODULES, "package.json"));
const { chromium } = require("playwright-core");

// The tree's own folder; its ':' would read as a scheme where it begins a link.
const TREE = "Mix: Ä #1 %";
// The files below the tree; each holds its own path, so the browser shows where it landed.
const FILES = [
  "Ärger über Öl.txt",
  "Straße & Co.txt",
  "Chor Nord/Alte Lieder.txt",
  "Nr #1/Teil #2.txt",
  "100% sicher/50%25 Rabatt.txt",
  "Fragen?/Was? Wie?.txt",
  'Zitat/"Er" <sagte> \'nein\'.txt',
  "日本語/歌 🎵.txt",
  "a/b ß/c #%/d/tief ü.txt",
  "a/b ß/plus+gleich=semi;.txt",
  "a/b ß/back\\slash.txt",
];
const TITLE = ["Meine", "Sammlung", "<b>&amp;</b>"];

// Where the page is written: in the folder that holds the tree, where each link begins with
// the tree's name, or in a folder beside the tree, where each link climbs out with "../".
const PAGES = [
  { name: "above", index: "index.html" },
  { name: "beside", index: "Seiten Ü/index.html" },
];

// MP3 files with the tags of today's taggers, written by songs.py with the tests' shared
// ID3 builder, which prints what each entry shows below its link.
const SONGS = "Lieder";
const SONG_WRITER = path.join(path.dirname(fileURLToPath(import.meta.url)), "songs.py");
function writeSongs(folder) {
  const done = spawnSync(process.env.TOLVANE_PYTHON, [SONG_WRITER, folder], {
    env: { ...process.env, PYTHONDONTWRITEBYTECODE: "1" },
  });
  assert.equal(done.status, 0, done.stderr.toString());
  return JSON.parse(done.stdout.toString());
}

function isProgram(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;  // missing, or in a folder this user may not search
  }
}

// Debian's Chromium, from PATH unless TOLVANE_CHROMIUM names another.
function chromiumPath() {
  if (process.env.TOLVANE_CHROMIUM) return process.env.TOLVANE_CHROMIUM;
  for (const folder of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.resolve(folder, "chromium");
    if (isProgram(candidate)) return candidate;
  }
  assert.fail("no chromium on PATH: install Debian's package chromium or set TOLVANE_CHROMIUM");
}

// The text of a file as it is written: a byte order mark, so the browser reads UTF-8.
function contentOf(file) {
  return `\uFEFF${file}`;
}

function makeTree(root) {
  for (const file of FILES) {
    const full = path.join(root, TREE, file);
    fs.mkdirSync(path.dirname(full), { recursive: true });
    fs.writeFileSync(full, contentOf(file));
  }
}

function writeIndex(root, index) {
  const full = path.join(root, index);
  fs.mkdirSync(path.dirname(full), { recursive: true });
  const done = spawnSync(process.env.TOLVANE, [path.join(root, TREE), full, ...TITLE]);
  assert.equal(done.status, 0, done.stdout.toString());
  assert.equal(done.stderr.toString(), "");
  return full;
}

// The file a URL leads to; it fails for one with a query, a fragment or another scheme.
function fileOf(href) {
  const url = new URL(href);
  assert.equal(url.protocol, "file:", href);
  assert.equal(url.search + url.hash, "", href);
  return fileURLToPath(url);
}

describe("the page in Chromium", () => {
  let root;
  let browser;

  before(async () => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), "tolvane-browser-"));
    makeTree(root);
    // headless: true passes --headless, and chromiumSandbox: false passes --no-sandbox,
    // which a browser run by root needs. Without the networking switches the browser
    // reaches out for updates and sync, which a closed network refuses.
    browser = await chromium.launchPersistentContext(path.join(root, "profile"), {
      executablePath: chromiumPath(),
      headless: true,
      chromiumSandbox: process.getuid() !== 0,
      args: [
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
  });

  after(async () => {
    await browser?.close();
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  test("the tags of MP3 files show as the text they hold", async () => {
    const songs = path.join(root, SONGS);
    fs.mkdirSync(songs);
    const expected = writeSongs(songs);
    const index = path.join(root, "songs.html");
    const done = spawnSync(process.env.TOLVANE, [songs, index, "Lieder"]);
    assert.equal(done.status, 0, done.stdout.toString());
    const page = await browser.newPage();
    await page.goto(pathToFileURL(index).href);
    await page.screenshot({ path: path.join(process.env.TOLVANE_SCREENSHOTS, "songs.png") });
    const shown = await page
      .locator("li")
      .evaluateAll((all) => all.map((li) => [li.querySelector("a").textContent,
                                              li.querySelector('font[size="1"]').innerText]));
    assert.deepEqual(shown.sort(), expected.sort());
    await page.close();
  });

  for (const { name, index } of PAGES) {
    test(`with the page ${name} the tree, every link leads to its file`, async () => {
      const page = await browser.newPage();
      const indexUrl = pathToFileURL(writeIndex(root, index)).href;
      await page.goto(indexUrl);
      await page.screenshot({
        path: path.join(process.env.TOLVANE_SCREENSHOTS, `index-${name}.png`),
        fullPage: true,
      });
      assert.equal(await page.locator("h2").innerText(), TITLE.join(" "));

      const links = page.locator("a");
      assert.equal(await links.count(), FILES.length);
      const files = FILES.map((file) => ({
        name: path.basename(file),
        path: path.join(root, TREE, file),
        text: file,
      }));
      const listed = await links.evaluateAll((all) => all.map((a) => [a.textContent, a.href]));
      assert.deepEqual(
        listed.map(([text, href]) => [text, fileOf(href)]).sort(),
        files.map((file) => [file.name, file.path]).sort(),
      );

      const fileByName = new Map(files.map((file) => [file.name, file]));
      for (let i = 0; i < FILES.length; ++i) {
        const link = links.nth(i);
        const file = fileByName.get(await link.textContent());
        await Promise.all([page.waitForURL((url) => url.href !== indexUrl), link.click()]);
        assert.equal(fileOf(page.url()), file.path);
        assert.equal(await page.locator("body").innerText(), file.text);
        await page.goBack();
      }
      await page.close();
    });
  }
});
