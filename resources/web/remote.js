'use strict';
// Rolvane's remote page: one WebSocket to the program that served this page. Commands go
// out as {type: "command"}, the prompter's state comes back as {type: "state"}.
(function () {
  const byId = (id) => document.getElementById(id);
  const codeKey = 'rolvane-pairing-code';
  // Given by the program when the page pairs: it pairs again with it, without the code, for as
  // long as the program runs.
  const tokenKey = 'rolvane-token';
  // The server speaks at least every few seconds; silence this long means the link is dead.
  const silenceMs = 12000;
  const closeUnpaired = 4001;
  const closeNotPaired = 4002;

  let socket = null;
  let paired = false;
  let retryMs = 500;
  let watchdog = 0;
  let retryTimer = 0;
  let typedCode = '';
  let noticeTimer = 0;

  function storedCode() {
    try { return localStorage.getItem(codeKey) || ''; } catch (e) { return ''; }
  }
  function storeCode(code) {
    try {
      if (code) localStorage.setItem(codeKey, code); else localStorage.removeItem(codeKey);
    } catch (e) { /* private browsing: the code is asked for again */ }
  }
  function storedToken() {
    try { return sessionStorage.getItem(tokenKey) || ''; } catch (e) { return ''; }
  }
  function storeToken(token) {
    try {
      if (token) sessionStorage.setItem(tokenKey, token); else sessionStorage.removeItem(tokenKey);
    } catch (e) { /* the code is used again */ }
  }
  function normalized(code) { return String(code).replace(/[\s-]/g, ''); }

  // The address in the QR code carries the code in its fragment, which is never sent.
  function takeCodeFromAddress() {
    const match = /(?:^#|&)code=([0-9 -]+)/.exec(location.hash);
    if (!match) return;
    storeCode(normalized(match[1]));
    history.replaceState(null, '', location.pathname + location.search);
  }

  function setConnection(kind, text) {
    const el = byId('connection');
    el.className = 'connection ' + kind;
    el.textContent = text;
    document.body.dataset.connection = kind;
  }

  function setControlsEnabled(on) {
    for (const button of document.querySelectorAll('[data-command]')) button.disabled = !on;
  }

  function showPairing(message) {
    byId('pairing').hidden = false;
    byId('pairMessage').textContent = message || '';
    setControlsEnabled(false);
    const input = byId('code');
    if (document.activeElement !== input) input.focus();
  }
  function hidePairing() {
    byId('pairing').hidden = true;
    byId('pairMessage').textContent = '';
  }

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }

  function sendCode(code) {
    typedCode = code;
    send({ type: 'pair', code: code });
  }

  function pairWithCode() {
    const code = typedCode || storedCode();
    if (code) sendCode(code); else showPairing('');
  }

  // Taps faster than the program takes them are dropped; it says so, and the page shows it briefly.
  function showNotice(text) {
    const el = byId('notice');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { el.hidden = true; }, 2000);
  }

  function formatTime(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const m = Math.floor(s / 60);
    const ss = String(s % 60).padStart(2, '0');
    if (m < 60) return m + ':' + ss;
    return Math.floor(m / 60) + ':' + String(m % 60).padStart(2, '0') + ':' + ss;
  }

  // What the show is doing, by the mode's name in the state.
  const modeTexts = {
    stopped: 'Stopped',
    rolling: 'Playing',
    paused: 'Paused',
    following: 'Following the voice',
    ended: 'At the end',
  };

  function statusText(state) {
    if (!state.loaded) return 'No script';
    if (state.mode === 'countdown') return 'Counting down ' + state.countdown + '…';
    return modeTexts[state.mode] || (state.playing ? 'Playing' : 'Paused');
  }

  function render(state) {
    byId('state').textContent = statusText(state);
    document.body.classList.toggle('playing', !!state.playing);
    document.body.classList.toggle('counting', state.mode === 'countdown');
    byId('playPause').textContent = state.playing ? 'Pause' : 'Play';
    byId('speed').textContent = String(state.speed);
    byId('timeLeft').textContent = formatTime(state.secondsLeft);
    const percent = Math.round(Math.min(1, Math.max(0, state.place)) * 100);
    byId('place').textContent = percent + ' %';
    byId('placeBar').style.width = percent + '%';
    byId('line').textContent = state.line || '—';
    byId('leadLines').setAttribute('aria-pressed', state.leadLines ? 'true' : 'false');
  }

  function offerCommands(commands) {
    const offered = new Set(commands || []);
    for (const button of document.querySelectorAll('[data-command]'))
      button.hidden = !offered.has(button.dataset.command);
  }

  function handle(message) {
    if (message.type === 'state') {
      render(message);
    } else if (message.type === 'pairing') {
      if (message.state === 'required') {
        paired = false;
        const token = storedToken();
        if (token) send({ type: 'pair', token: token }); else pairWithCode();
      } else if (message.state === 'unknown') {
        storeToken('');
        pairWithCode();
      } else if (message.state === 'paired') {
        paired = true;
        if (message.token) storeToken(message.token);
        if (typedCode) storeCode(typedCode);
        typedCode = '';
        hidePairing();
        offerCommands(message.commands);
        setControlsEnabled(true);
      } else if (message.state === 'wrong') {
        typedCode = '';
        storeCode('');
        showPairing('That code is not right.');
      } else if (message.state === 'wait') {
        const seconds = Math.ceil((message.retryMs || 1000) / 1000);
        showPairing('Too many wrong codes. Try again in ' + seconds + ' s.');
      }
    } else if (message.type === 'limited') {
      showNotice('Too many taps at once: some were left out.');
    }
  }

  function armWatchdog(ws) {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => lost(ws, 0), silenceMs);
  }

  function lost(ws, code) {
    if (socket !== ws) return;
    socket = null;
    paired = false;
    clearTimeout(watchdog);
    ws.onclose = ws.onmessage = ws.onerror = null;
    try { ws.close(); } catch (e) { /* already closed */ }
    setControlsEnabled(false);
    if (code === closeUnpaired) {
      typedCode = '';
      storeCode('');
      storeToken('');
      showPairing('A new pairing code was made in Rolvane. Enter the new code.');
    }
    clearTimeout(retryTimer);
    // The program closes a socket that has not paired for a while; a new one is opened at once,
    // and the code prompt stays as it is.
    if (code === closeNotPaired) {
      retryTimer = setTimeout(connect, 0);
      return;
    }
    setConnection('lost', 'Connection lost — reconnecting…');
    retryTimer = setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 5000);
  }

  function connect() {
    setConnection('connecting', 'Connecting…');
    let ws;
    try {
      ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/socket');
    } catch (e) {
      retryTimer = setTimeout(connect, retryMs);
      return;
    }
    socket = ws;
    ws.onopen = () => {
      retryMs = 500;
      setConnection('connected', 'Connected');
      armWatchdog(ws);
    };
    ws.onmessage = (event) => {
      armWatchdog(ws);
      let message;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (message && typeof message === 'object') handle(message);
    };
    ws.onclose = (event) => lost(ws, event.code);
  }

  function init() {
    takeCodeFromAddress();
    setControlsEnabled(false);
    for (const button of document.querySelectorAll('[data-command]')) {
      button.addEventListener('click', () => {
        if (paired) send({ type: 'command', command: button.dataset.command });
      });
    }
    byId('pairForm').addEventListener('submit', (event) => {
      event.preventDefault();
      const code = normalized(byId('code').value);
      if (!code) return;
      byId('pairMessage').textContent = '';
      sendCode(code);
    });
    connect();
  }

  init();
})();
