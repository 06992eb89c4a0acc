// The remote page in a real browser: Debian's chromium, headless, as a phone (touch, portrait).
// Run by tst_webremote_browser, which starts the real program's window and reads the lines
// this script prints: "ROLVANE drop" asks it to turn the page off, "ROLVANE restore" on again.
//
//   node webremote.mjs URL CODE [SCREENSHOT.png]
import puppeteer from 'puppeteer-core';
import { createInterface } from 'node:readline';

const [url, code, screenshot] = process.argv.slice(2);
if (!url || !code) {
  console.error('usage: node webremote.mjs URL CODE [SCREENSHOT.png]');
  process.exit(2);
}
const timeout = 15000;
const input = createInterface({ input: process.stdin });
const replies = [];
let waiting = null;
input.on('line', (line) => {
  if (waiting) { const w = waiting; waiting = null; w(line); } else replies.push(line);
});
const reply = () => new Promise((resolve) => {
  if (replies.length) resolve(replies.shift()); else waiting = resolve;
});

function step(text) { console.log('STEP ' + text); }
async function ask(what) {
  console.log('ROLVANE ' + what);
  const answer = await reply();
  if (answer !== 'done ' + what) throw new Error('the test program answered "' + answer + '" to ' + what);
}
const text = (page, selector) => page.$eval(selector, (el) => el.textContent);
const waitText = (page, selector, expected) => page.waitForFunction(
  (s, e) => document.querySelector(s).textContent === e, { timeout }, selector, expected);
const waitMatch = (page, selector, pattern) => page.waitForFunction(
  (s, p) => new RegExp(p).test(document.querySelector(s).textContent), { timeout }, selector, pattern.source);

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage', '--disable-extensions'],
});
let failed = false;
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => { console.log('PAGE ERROR ' + error.message); failed = true; });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });

  step('unpaired: the page asks for the code and offers no control');
  await page.goto(url, { waitUntil: 'load', timeout });
  await page.waitForSelector('#pairing:not([hidden])', { visible: true, timeout });
  await waitText(page, '#connection', 'Connected');
  if (!(await page.$eval('[data-command="playPause"]', (b) => b.disabled)))
    throw new Error('play is enabled before pairing');
  if ((await text(page, '#state')) !== '—') throw new Error('state shown before pairing');

  step('a wrong code is refused');
  await page.type('#code', '0000 0000');
  await page.tap('#pair');
  await waitText(page, '#pairMessage', 'That code is not right.');

  step('pair with the code');
  await page.$eval('#code', (el) => { el.value = ''; });
  await page.type('#code', code.slice(0, 4) + ' ' + code.slice(4));
  await page.tap('#pair');
  await page.waitForSelector('#pairing', { hidden: true, timeout });
  await waitText(page, '#state', 'Stopped');
  await waitText(page, '#speed', '30');
  // A show at rest still shows how long the script takes at its speed.
  const timeLeft = await text(page, '#timeLeft');
  if (!/^\d+:\d\d$/.test(timeLeft) || timeLeft === '0:00') throw new Error('time left "' + timeLeft + '"');
  const placeBefore = await text(page, '#place');
  const lineBefore = await text(page, '#line');
  if (!lineBefore.startsWith('Browser line')) throw new Error('reading line "' + lineBefore + '"');

  step('tap play: the countdown shows, then play and faster');
  await page.tap('[data-command="playPause"]');
  await waitMatch(page, '#state', /^Counting down [321]…$/);
  // While it counts, the button pauses (a tap would cancel the count).
  if ((await text(page, '#playPause')) !== 'Pause') throw new Error('the button does not pause while counting');
  await waitText(page, '#state', 'Playing');
  await waitText(page, '#playPause', 'Pause');
  await page.tap('[data-command="faster"]');
  await waitText(page, '#speed', '31');

  step('the place and the reading line move while the program scrolls');
  await page.waitForFunction((p) => document.querySelector('#place').textContent !== p, { timeout: 30000 },
                             placeBefore);
  await page.waitForFunction((l) => document.querySelector('#line').textContent !== l, { timeout: 30000 },
                             lineBefore);
  if (screenshot) {
    await page.screenshot({ path: screenshot });
    // The phone turned on its side: every control stays on the screen.
    await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
                             isLandscape: true });
    await page.screenshot({ path: screenshot.replace(/\.png$/, '') + '-landscape.png' });
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  }
  await ask('check-playing');

  step('a lost connection shows and comes back by itself, paired');
  await ask('drop');
  await waitText(page, '#connection', 'Connection lost — reconnecting…');
  if (!(await page.$eval('[data-command="playPause"]', (b) => b.disabled)))
    throw new Error('play stays enabled without a connection');
  await ask('restore');
  await waitText(page, '#connection', 'Connected');
  await page.waitForSelector('#pairing', { hidden: true, timeout });
  await page.waitForFunction(() => !document.querySelector('[data-command="playPause"]').disabled, { timeout });

  step('pause from the page');
  await page.tap('[data-command="playPause"]');
  await waitText(page, '#state', 'Paused');
  await ask('check-paused');
  console.log(failed ? 'FAILED' : 'PASSED');
} catch (error) {
  console.log('FAILED ' + (error && error.stack ? error.stack : error));
  failed = true;
} finally {
  await browser.close();
  input.close();
}
process.exit(failed ? 1 : 0);
