// The browser handheld: draws the terminal's screen that quarvoweb sends and sends the waiter's
// touches and keys, each with a sequence number that quarvoweb acknowledges; an action sent again
// after a reconnect is never run twice (docs/browser-handheld.md).
const $ = (id) => document.getElementById(id);
const DISPLAY = 160;
// The order screen's dish rows, in display pixels.
const ORDER_TOP = 17;
const ORDER_BOTTOM = 129;
const store = window.localStorage;

const state = {
  ws: null,
  loggedIn: false,
  token: store.getItem('quarvo.token') || '',
  nextSeq: Number(store.getItem('quarvo.nextSeq') || 1),
  pending: JSON.parse(store.getItem('quarvo.pending') || '[]'),
  retryMs: 500,
  screen: null,
  keypad: [],
  reminders: null,
};

function save() {
  store.setItem('quarvo.token', state.token);
  store.setItem('quarvo.nextSeq', String(state.nextSeq));
  store.setItem('quarvo.pending', JSON.stringify(state.pending));
}

function show(view) {
  $('pairing').hidden = view !== 'pairing';
  $('handheld').hidden = view !== 'handheld';
}

function setStatus(text, cls) {
  $('status').textContent = text;
  $('status').className = cls;
  $('handheld').classList.toggle('offline', cls === 'offline');
}

function unsent(text) {
  const line = document.createElement('div');
  line.textContent = 'Non inviato: ' + text;
  const box = $('unsent');
  box.prepend(line);
  while (box.childElementCount > 3) box.lastElementChild.remove();
}

function send(message) {
  if (state.ws && state.ws.readyState === WebSocket.OPEN) state.ws.send(JSON.stringify(message));
}

// One waiter's action; `label` names it if it cannot be delivered.
function act(action, label) {
  if (!state.loggedIn) {
    unsent(label + ' (non in linea)');
    return;
  }
  const entry = { seq: state.nextSeq++, do: action, label };
  state.pending.push(entry);
  save();
  send({ type: 'act', seq: entry.seq, do: action });
}

function acknowledged(m) {
  const i = state.pending.findIndex((p) => p.seq === m.seq);
  if (i < 0) return;
  const [entry] = state.pending.splice(i, 1);
  save();
  if (m.result !== 'sent') unsent(entry.label + (m.reason ? ' (' + m.reason + ')' : ''));
}

function welcome(m) {
  state.loggedIn = true;
  state.retryMs = 500;
  $('name').textContent = 'Palmare ' + m.terminal;
  $('mex').dataset.code = m.mex || '';
  $('mex').hidden = !m.mex;
  state.keypad = m.keypad || [];
  show('handheld');
  // Whatever was in flight when the line dropped goes again: quarvoweb runs each number once.
  // With nothing in flight the count goes on from quarvoweb's (which starts again after a restart).
  state.nextSeq = state.pending.length ? Math.max(state.nextSeq, m.acked + 1) : m.acked + 1;
  save();
  for (const p of state.pending) send({ type: 'act', seq: p.seq, do: p.do });
}

function sequenceBroken(m) {
  // quarvoweb no longer knows these numbers (it was restarted): they are reported, not repeated.
  for (const p of state.pending) unsent(p.label);
  state.pending = [];
  state.nextSeq = m.acked + 1;
  save();
}

function drawScreen(m) {
  state.screen = m;
  $('screen').src = 'data:image/png;base64,' + m.png;
  $('screen').alt = m.text;
  $('screen').dataset.orderRowHeight = m.orderRowHeight;
  drawTargets(m.targets);
  setStatus(m.host ? 'In linea' : 'Host non collegato', m.host ? 'online' : 'nohost');
  $('power').hidden = false;
  $('power').textContent = m.on ? 'Spegni' : 'Accendi';
  $('box-keys').hidden = m.mode !== 'box';
  $('list-keys').hidden = m.mode !== 'list';
  $('keyboard').hidden = m.mode !== 'keyboard';
  drawKeys(m.keys);
  // A reminder of a waiting message lights the MEX key until it is pressed.
  if (state.reminders !== null && m.reminders > state.reminders) $('mex').classList.add('waiting');
  state.reminders = m.reminders;
  $('receipt').hidden = !m.receipt;
  $('receipt-text').textContent = m.receipt;
}

// Named buttons over what the screen takes touches on; a tap on one is a touch at its middle.
function drawTargets(targets) {
  const scale = 100 / DISPLAY;
  $('targets').replaceChildren(...targets.map((t) => {
    const b = document.createElement('button');
    b.textContent = t.label;
    b.setAttribute('aria-label', t.label);
    Object.assign(b.style, { left: t.x * scale + '%', top: t.y * scale + '%', width: t.w * scale + '%', height: t.h * scale + '%' });
    b.dataset.touch = JSON.stringify([t.x + (t.w >> 1), t.y + (t.h >> 1)]);
    return b;
  }));
}

// The keys the stored macros define, then the keypad's own keys that quarvoweb offers.
function drawKeys(defined) {
  const keys = defined.concat(state.keypad.filter((k) => !defined.some((d) => d.code === k.code)));
  const grid = $('scancodes');
  const signature = JSON.stringify(keys);
  if (grid.dataset.signature === signature) return;
  grid.dataset.signature = signature;
  grid.replaceChildren(...keys.map((k) => {
    const b = document.createElement('button');
    b.textContent = k.label || 'Tasto ' + k.code;
    b.dataset.scancode = k.code;
    return b;
  }));
}

function received(event) {
  let m;
  try { m = JSON.parse(event.data); } catch { return; }
  switch (m.type) {
    case 'welcome': welcome(m); break;
    case 'screen': drawScreen(m); break;
    case 'ack': acknowledged(m); break;
    case 'paired':
      state.token = m.token;
      state.nextSeq = 1;
      state.pending = [];
      save();
      send({ type: 'login', token: state.token });
      break;
    case 'refused':
      if (m.unpaired) {
        state.token = '';
        save();
        show('pairing');
      }
      $('pair-error').textContent = m.reason;
      break;
    case 'error':
      if (typeof m.acked === 'number') sequenceBroken(m);
      else unsent(m.reason);
      break;
  }
}

function connect() {
  const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  state.ws = ws;
  ws.onopen = () => {
    if (state.token) send({ type: 'login', token: state.token });
    else show('pairing');
  };
  ws.onmessage = received;
  ws.onclose = () => {
    state.loggedIn = false;
    setStatus('Non in linea', 'offline');
    setTimeout(connect, state.retryMs);
    state.retryMs = Math.min(state.retryMs * 2, 5000);
  };
}

// The screen at a whole number of device pixels per display pixel, as large as the width allows.
function fitScreen() {
  const dpr = window.devicePixelRatio || 1;
  const room = Math.min(document.body.clientWidth - 16, window.innerHeight * 0.55);
  const scale = Math.max(1, Math.floor((room * dpr) / DISPLAY));
  const css = (scale * DISPLAY) / dpr;
  $('screen').style.width = css + 'px';
  $('screen').style.height = css + 'px';
}

// A tap is a touch at that display pixel; a drag on a list scrolls it.
function wireScreen() {
  const img = $('display');
  let start = null;
  img.addEventListener('pointerdown', (e) => {
    start = { x: e.clientX, y: e.clientY, moved: 0 };
    img.setPointerCapture(e.pointerId);
  });
  img.addEventListener('pointermove', (e) => {
    if (!start || !state.screen || state.screen.mode !== 'list') return;
    const rowPx = img.getBoundingClientRect().height / 10;
    const rows = Math.trunc((start.y - e.clientY) / rowPx) - start.moved;
    if (rows !== 0) {
      start.moved += rows;
      act({ action: 'scroll', rows }, 'scorrimento');
    }
  });
  img.addEventListener('pointerup', (e) => {
    if (!start) return;
    const r = img.getBoundingClientRect();
    const pixel = (clientX, clientY) => [
      Math.floor(((clientX - r.left) / r.width) * DISPLAY), Math.floor(((clientY - r.top) / r.height) * DISPLAY)];
    const [x, y] = pixel(start.x, start.y);
    const [dx, dy] = [e.clientX - start.x, e.clientY - start.y];
    const moved = start.moved;
    start = null;
    if (x < 0 || x >= DISPLAY || y < 0 || y >= DISPLAY || moved !== 0) return;
    if (Math.hypot(dx, dy) < 12) {
      act({ action: 'touch', x, y }, 'tocco');
      return;
    }
    // A stroke across a dish row of the order screen: right 1, left 2, up 3, down 4.
    const s = state.screen;
    if (!s || s.mode !== '' || !s.orderRowHeight || y < ORDER_TOP || y >= ORDER_BOTTOM) return;
    // The pointer went down on the row that is stroked.
    const kind = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 1 : 2) : (dy < 0 ? 3 : 4);
    act({ action: 'stroke', row: Math.floor((y - ORDER_TOP) / s.orderRowHeight), kind }, 'tratto');
  });
}

function wireKeys() {
  document.body.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    if (b.dataset.touch) {
      // A finger's tap is taken by the screen itself; this is a keyboard's or screen reader's.
      if (e.detail !== 0) return;
      const [x, y] = JSON.parse(b.dataset.touch);
      act({ action: 'touch', x, y }, b.textContent);
    } else if (b.dataset.key) act({ action: 'keypad', char: b.dataset.key }, b.dataset.key);
    else if (b.dataset.scancode) act({ action: 'key', code: Number(b.dataset.scancode) }, b.textContent);
    else if (b.dataset.answer) act({ action: 'answer', yes: b.dataset.answer === '1' }, b.textContent);
    else if (b.dataset.scroll) act({ action: 'scroll', rows: Number(b.dataset.scroll) }, 'scorrimento');
    else if (b.id === 'confirm') act({ action: 'confirm' }, 'OK');
    else if (b.id === 'cancel') act({ action: 'cancel' }, 'ANNULLA');
    else if (b.id === 'close-list') act({ action: 'close-list' }, 'Chiudi lista');
    else if (b.id === 'mex' && b.dataset.code) {
      b.classList.remove('waiting');
      act({ action: 'mex' }, 'MEX');
    } else if (b.id === 'power') act({ action: 'power', on: !state.screen || !state.screen.on }, b.textContent);
  });
  $('keyboard').addEventListener('submit', (e) => {
    e.preventDefault();
    act({ action: 'text', text: $('text').value }, 'testo');
    $('text').value = '';
  });
  $('card-form').addEventListener('submit', (e) => {
    e.preventDefault();
    act({ action: 'card', code: $('card').value.trim().toUpperCase() }, 'card');
    $('card').value = '';
  });
  $('receipt-print').addEventListener('click', () => {
    window.print();
    act({ action: 'printer', printed: true }, 'stampa');
  });
  $('receipt-close').addEventListener('click', () => act({ action: 'printer', printed: false }, 'stampa'));
  $('pair-form').addEventListener('submit', (e) => {
    e.preventDefault();
    $('pair-error').textContent = '';
    send({ type: 'pair', code: $('pair-code').value.trim() });
  });
}

// The drawing pad: strokes of the finger, sent as one bit per dot (docs/browser-handheld.md).
function wirePad() {
  const pad = $('pad');
  const ink = pad.getContext('2d');
  let last = null;
  const at = (e) => {
    const r = pad.getBoundingClientRect();
    return [((e.clientX - r.left) / r.width) * pad.width, ((e.clientY - r.top) / r.height) * pad.height];
  };
  pad.addEventListener('pointerdown', (e) => {
    last = at(e);
    pad.setPointerCapture(e.pointerId);
  });
  pad.addEventListener('pointermove', (e) => {
    if (!last) return;
    const now = at(e);
    ink.lineWidth = 2;
    ink.beginPath();
    ink.moveTo(...last);
    ink.lineTo(...now);
    ink.stroke();
    last = now;
  });
  pad.addEventListener('pointerup', () => { last = null; });
  $('pad-clear').addEventListener('click', () => ink.clearRect(0, 0, pad.width, pad.height));
  $('pad-send').addEventListener('click', () => {
    const dots = ink.getImageData(0, 0, pad.width, pad.height).data;
    const bytes = new Uint8Array((pad.width * pad.height) / 8);
    for (let i = 0; i < pad.width * pad.height; ++i)
      if (dots[i * 4 + 3] > 127) bytes[i >> 3] |= 0x80 >> (i & 7);
    act({ action: 'drawing', bytes: btoa(String.fromCharCode(...bytes)) }, 'disegno');
    ink.clearRect(0, 0, pad.width, pad.height);
  });
}

wireScreen();
wireKeys();
wirePad();
fitScreen();
window.addEventListener('resize', fitScreen);
connect();
