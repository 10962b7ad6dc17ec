/* Just enough of a browser window to run the page's classic scripts under node: a clock the
   test moves, events, local storage, a few elements, and the editor's bridge when asked for. */
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const REPO = path.resolve(__dirname, '..', '..');

class FakeElement {
  constructor(tag, id) {
    this.tagName = tag.toUpperCase();
    this.id = id || '';
    this.children = [];
    this.attributes = {};
    this.style = { setProperty(k, v) { this[k] = v; } };
    this.value = '';
    this.textContent = '';
    const classes = new Set();
    this.classList = {
      add: (...c) => c.forEach((x) => classes.add(x)),
      remove: (...c) => c.forEach((x) => classes.delete(x)),
      contains: (c) => classes.has(c),
      toggle: (c, on) => ((on === undefined ? !classes.has(c) : on) ? classes.add(c) : classes.delete(c))
    };
  }
  setAttribute(k, v) { this.attributes[k] = String(v); }
  getAttribute(k) { return k in this.attributes ? this.attributes[k] : null; }
  appendChild(c) { this.children.push(c); return c; }
}

/* A window; o: { width, height, bridge (true: a fake __JUCE__ backend), storage (object) }. */
function fakeWindow(o = {}) {
  const listeners = {};
  const clock = { now: 0 };
  const byId = {};
  const head = new FakeElement('head');
  const body = new FakeElement('body');
  const win = {
    innerWidth: o.width || 900,
    innerHeight: o.height || 560,
    performance: { now: () => clock.now },
    Event: class { constructor(type) { this.type = type; } },
    addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
    dispatchEvent(e) { (listeners[e.type] || []).forEach((fn) => fn(e)); return true; },
    setTimeout: () => 0,
    clearTimeout: () => {},
    getComputedStyle: (el) => ({ zoom: '1', color: 'ink', getPropertyValue: (k) => (k === 'zoom' ? '1' : 'x'), el }),
    document: {
      head,
      body,
      documentElement: new FakeElement('html'),
      createElement: (tag) => new FakeElement(tag),
      getElementById: (id) => byId[id] || null,
      querySelectorAll: () => [],
      readyState: 'complete'
    },
    ArrayBuffer, DataView, Uint8Array, Float32Array, Array, Object, JSON, Math, Number, String, Proxy
  };
  win.window = win;
  if (o.storage) {
    win.localStorage = {
      getItem: (k) => (k in o.storage ? o.storage[k] : null),
      setItem: (k, v) => { o.storage[k] = String(v); }
    };
  }
  if (o.bridge) {
    const sent = [];
    const posted = [];
    const handlers = {};
    /* As the framework's bridge: emitEvent posts the event as JSON text. */
    const postMessage = (text) => {
      posted.push(text);
      const o = JSON.parse(text);
      sent.push({ id: o.eventId, msg: o.payload });
    };
    win.__JUCE__ = {
      postMessage,
      backend: {
        emitEvent: (id, msg) => postMessage(JSON.stringify({ eventId: id, payload: msg })),
        addEventListener: (id, fn) => { (handlers[id] = handlers[id] || []).push(fn); }
      }
    };
    win.sent = sent;
    win.posted = posted;
    win.record = (d) => (handlers.kxState || []).forEach((fn) => fn(d));
  }
  win.clock = clock;
  win.add = (tag, id) => (byId[id] = new FakeElement(tag, id));
  return win;
}

/* Runs page scripts (paths from the repository's root) as classic scripts in the window. */
function load(win, ...files) {
  const ctx = vm.createContext(win);
  for (const f of files) vm.runInContext(fs.readFileSync(path.join(REPO, f), 'utf8'), ctx, { filename: f });
  return win;
}

module.exports = { fakeWindow, load, FakeElement };
