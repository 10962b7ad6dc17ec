/* The presets as the face knows them. Inside the plug-in the processor keeps them and the face only
   shows what its records say; in the browser preview this is the keeper: the factory presets from
   presets.json, the user's in the page's local storage, by the same rules as the plug-in's. */
(function (root) {
  'use strict';

  var STORE = 'kxpresets.tandrel';
  var TAKEN = 'A preset of that name comes with the plug-in';
  // What a preset leaves off unless it names it: every effect, and the song lock.
  var SWITCHES = ['ocOn', 'phOn', 'flOn', 'chOn', 'vbOn', 'trOn', 'roOn', 'sync'];

  /* A name as the plug-in takes it: trimmed, inner white space as single spaces, at most 64 characters. */
  function cleanName(n) {
    return typeof n === 'string' ? n.replace(/\s+/g, ' ').trim().slice(0, 64) : '';
  }

  /* The values a preset's settings give over the board's defaults (params: the face's descriptions,
     by id). A choice is its label or its index; an id or value the board does not have is refused. */
  function valuesOf(settings, declared) {
    var v = {};
    Object.keys(declared).forEach(function (id) { v[id] = declared[id].def || 0; });
    SWITCHES.forEach(function (id) { if (id in v) v[id] = 0; });
    if (!settings || typeof settings !== 'object' || Array.isArray(settings)) throw new Error('no settings');
    Object.keys(settings).forEach(function (id) {
      var s = declared[id], x = settings[id];
      if (!s || id === 'bypass') throw new Error('no setting "' + id + '"');
      if (s.choices) {
        var i = typeof x === 'string' ? s.choices.indexOf(x) : x;
        if (!Number.isInteger(i) || i < 0 || i >= s.choices.length) throw new Error(id + ': no choice ' + JSON.stringify(x));
        v[id] = i;
      } else if (s.toggle) {
        if (x !== 0 && x !== 1 && x !== true && x !== false) throw new Error(id + ': not 0 or 1');
        v[id] = x ? 1 : 0;
      } else {
        if (typeof x !== 'number' || !isFinite(x) || x < s.min || x > s.max) throw new Error(id + ': ' + x + ' is outside ' + s.min + ' to ' + s.max);
        v[id] = x;
      }
    });
    return v;
  }

  /* The factory presets of a presets.json text: each { name, group, values }. A file that is not
     one, or an entry that breaks the rules, is refused whole with the reason. */
  function factory(text, declared) {
    var o = JSON.parse(text), seen = {};
    if (!o || !Array.isArray(o.presets)) throw new Error('presets.json holds no "presets" list');
    return o.presets.map(function (p, i) {
      var name = p && cleanName(p.name);
      if (!name || name !== p.name) throw new Error('preset ' + (i + 1) + ' has no proper name');
      if (seen[name]) throw new Error('two presets are named "' + name + '"');
      seen[name] = true;
      try {
        return { name: name, group: typeof p.group === 'string' ? p.group : '', values: valuesOf(p.settings, declared) };
      } catch (e) {
        throw new Error('preset "' + name + '": ' + e.message);
      }
    });
  }

  /* The book of presets: the factory's, and the user's kept in storage (an object of values by
     name). Every operation returns { ok, note } or the values asked for. */
  function book(presets, declared, storage) {
    var user = {};
    function factoryNamed(n) {
      for (var i = 0; i < presets.length; i++) if (presets[i].name.toLowerCase() === n.toLowerCase()) return presets[i];
      return null;
    }
    try {
      var kept = storage ? JSON.parse(storage.getItem(STORE) || '{}') : {};
      Object.keys(kept || {}).forEach(function (n) {
        // A stored entry is taken only whole: the same rules as a factory preset's settings.
        try {
          var v = {};
          Object.keys(declared).forEach(function (id) { if (id in kept[n]) v[id] = kept[n][id]; });
          if (cleanName(n) === n && !factoryNamed(n)) user[n] = valuesOf(v, declared);
        } catch (e) { /* left out */ }
      });
    } catch (e) { user = {}; }

    function keep() {
      if (!storage) return;
      try { storage.setItem(STORE, JSON.stringify(user)); } catch (e) { /* not kept */ }
    }

    return {
      /* Factory first in file order, then the user's by name: { name, group, user }. */
      list: function () {
        return presets.map(function (p) { return { name: p.name, group: p.group, user: false }; })
          .concat(Object.keys(user).sort(function (a, b) { return a.localeCompare(b); })
            .map(function (n) { return { name: n, group: 'User', user: true }; }));
      },
      values: function (name) {
        var f = presets.filter(function (p) { return p.name === name; })[0];
        if (f) return f.values;
        return Object.prototype.hasOwnProperty.call(user, name) ? user[name] : null;
      },
      save: function (name, v) {
        name = cleanName(name);
        if (!name) return { ok: false, note: 'A preset needs a name' };
        if (factoryNamed(name)) return { ok: false, note: TAKEN };
        var copy = {};
        Object.keys(declared).forEach(function (id) { if (id !== 'bypass') copy[id] = v[id]; });
        user[name] = copy;
        keep();
        return { ok: true, name: name };
      },
      remove: function (name) {
        if (factoryNamed(name)) return { ok: false, note: 'A preset that comes with the plug-in cannot be deleted' };
        if (!Object.prototype.hasOwnProperty.call(user, name)) return { ok: false, note: 'No user preset of that name' };
        delete user[name];
        keep();
        return { ok: true };
      }
    };
  }

  /* The name a step of d (+1 next, -1 previous) from name leads to, round the list. */
  function step(list, name, d) {
    if (!list.length) return '';
    var i = -1;
    for (var k = 0; k < list.length; k++) if (list[k].name === name) i = k;
    if (i < 0) return list[d > 0 ? 0 : list.length - 1].name;
    return list[(i + d + list.length) % list.length].name;
  }

  var TandrelPresets = { cleanName: cleanName, valuesOf: valuesOf, factory: factory, book: book, step: step, TAKEN: TAKEN, SWITCHES: SWITCHES };
  root.TandrelPresets = TandrelPresets;
  if (typeof module !== 'undefined') module.exports = TandrelPresets;
})(typeof window !== 'undefined' ? window : globalThis);
