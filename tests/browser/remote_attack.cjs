// A web page in headless Chromium tries to change the script through the remote-control port
// (CommonJS, so it runs whatever module type package.json sets):
// every form a page can send. Usage: node remote_attack.cjs PORT SCENARIO
// Prints "sent" once the page has sent everything; the caller checks that nothing changed.
'use strict';
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [port, scenario] = process.argv.slice(2);
const target = `http://127.0.0.1:${port}/`;
const update = 'settings_2404_[style]\nbackgroundColor="rgb(255, 0, 0)"\nfontSize=120\n' +
    'content_2404_[roler_A]Sent by a web page.';

// What the page runs; each scenario ends after its last byte has been handed to the browser.
const scenarios = {
  'post': async (target, update) => {
    fetch(target, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' },
                    body: update }).catch(() => {});
  },
  'post-nul': async (target, update) => {
    // A NUL ends a message and the rest of its read is dropped, so the body repeats: wherever
    // the reads are cut, one starts inside a run of settings markers and holds a whole update.
    const chunk = '\0' + 'settings_2404_'.repeat(2000) + update.slice('settings_2404_'.length) + '\0';
    fetch(target, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' },
                    body: chunk.repeat(20) }).catch(() => {});
  },
  'post-pause': async (target, update) => {
    // A second request after a pause; the browser may reuse the connection.
    fetch(target, { method: 'POST', mode: 'no-cors', body: 'x' }).catch(() => {});
    await new Promise(r => setTimeout(r, 600));
    fetch(target, { method: 'POST', mode: 'no-cors', body: update }).catch(() => {});
  },
  'form': async (target, update) => {
    const frame = document.createElement('iframe');
    frame.name = 'sink';
    document.body.appendChild(frame);
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = target;
    form.enctype = 'text/plain';
    form.target = 'sink';
    const field = document.createElement('textarea');
    const at = update.indexOf('=');
    field.name = update.slice(0, at);
    field.value = update.slice(at + 1);
    form.appendChild(field);
    document.body.appendChild(form);
    form.submit();
  },
  'websocket': async (target, update) => {
    const socket = new WebSocket(target.replace('http:', 'ws:') + '?' + encodeURIComponent(update));
    socket.onopen = () => socket.send(update);
    socket.onerror = () => {};
  },
};

async function main() {
  if (!scenarios[scenario])
    throw new Error(`unknown scenario ${scenario}`);
  // The attacking page comes from a web server of its own, as a real page would.
  const pageServer = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>page</title><body></body>');
  });
  await new Promise(r => pageServer.listen(0, '127.0.0.1', r));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'rolvane-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${pageServer.address().port}/`);
    await page.evaluate(`(${scenarios[scenario].toString()})(${JSON.stringify(target)}, ${JSON.stringify(update)})`);
    // The browser writes on its own time; the requests never get an answer.
    await new Promise(r => setTimeout(r, 1500));
    console.log('sent');
    await new Promise(r => setTimeout(r, 1000));
  } finally {
    await browser.close();
    pageServer.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
