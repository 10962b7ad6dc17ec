/* The preset bar on the board strip: the preset's name in a menu of all presets by group, previous
   and next, a mark once a control has moved since the preset was loaded, a name field with Save,
   and Delete for a user preset. Inside the plug-in it asks the processor and shows its records; in
   the browser preview it keeps the presets itself (TandrelPresets). */
(function (root) {
  'use strict';

  var NONE = '\u2014';   // the menu's text while no preset is loaded

  function init(doc, face, params) {
    var menu = doc.getElementById('presetMenu');
    var mark = doc.getElementById('presetMark');
    var field = doc.getElementById('presetName');
    var note = doc.getElementById('presetNote');
    var declared = {};
    params.forEach(function (p) { declared[p.id] = p; });

    var s = { name: '', modified: false, list: [], note: '', loading: false, book: null };
    var H = face.HOST ? root.KXHost : null;

    function option(text, value) {
      var o = doc.createElement('option');
      o.textContent = text;
      o.value = value;
      return o;
    }

    function paintList() {
      menu.textContent = '';
      menu.appendChild(option(NONE, ''));
      var groups = {}, order = [];
      s.list.forEach(function (p) {
        var g = p.user ? 'User' : (p.group || 'Presets');
        if (!groups[g]) { groups[g] = doc.createElement('optgroup'); groups[g].label = g; order.push(g); }
        groups[g].appendChild(option(p.name, p.name));
      });
      order.forEach(function (g) { menu.appendChild(groups[g]); });
      paint();
    }

    function current() {
      for (var i = 0; i < s.list.length; i++) if (s.list[i].name === s.name) return s.list[i];
      return null;
    }

    function paint() {
      menu.value = current() ? s.name : '';
      menu.title = s.name ? s.name + (s.modified ? ' (changed since loaded)' : '') : 'No preset loaded';
      mark.hidden = !(s.name && s.modified);
      var p = current();
      doc.getElementById('presetDelete').disabled = !(p && p.user);
      note.textContent = s.note;
    }

    /* ---- the preview's own keeping ---- */

    function ask(t, v) {
      s.note = '';
      paint();
      H.post(t, v);
    }

    function load(name) {
      if (H) { ask('preset', name); return; }
      var v = s.book && s.book.values(name);
      if (!v) return;
      s.loading = true;
      try {
        Object.keys(v).forEach(function (id) { face.set(id, v[id]); });
      } finally {
        s.loading = false;
      }
      s.name = name;
      s.modified = false;
      s.note = '';
      paint();
    }

    function save(name) {
      if (H) { ask('presetSave', name); return; }
      var r = s.book.save(name, face.v);
      if (!r.ok) { s.note = r.note; paint(); return; }
      s.list = s.book.list();
      s.name = r.name;
      s.modified = false;
      s.note = '';
      paintList();
    }

    function remove(name) {
      if (H) { ask('presetDelete', name); return; }
      var r = s.book.remove(name);
      s.note = r.ok ? '' : r.note;
      if (r.ok) {
        s.list = s.book.list();
        if (s.name === name) { s.name = ''; s.modified = false; }
        paintList();
      } else {
        paint();
      }
    }

    function storage() {
      try { return root.localStorage || null; } catch (e) { return null; }
    }

    if (!H) {
      var T = root.TandrelPresets;
      s.book = T.book([], declared, storage());
      s.list = s.book.list();
      if (typeof root.fetch === 'function') {
        root.fetch('presets.json').then(function (r) {
          if (!r.ok) throw new Error('presets.json: ' + r.status);
          return r.text();
        }).then(function (text) {
          s.book = T.book(T.factory(text, declared), declared, storage());
          s.list = s.book.list();
          paintList();
        }).catch(function (e) {
          s.note = 'The factory presets could not be read (' + e.message + ')';
          paint();
        });
      }
    }

    /* ---- the controls ---- */

    menu.addEventListener('change', function () {
      if (menu.value) load(menu.value);
      else paint();
    });
    doc.getElementById('presetPrev').addEventListener('click', function () {
      var n = root.TandrelPresets.step(s.list, s.name, -1);
      if (n) load(n);
    });
    doc.getElementById('presetNext').addEventListener('click', function () {
      var n = root.TandrelPresets.step(s.list, s.name, 1);
      if (n) load(n);
    });
    function saveTyped() {
      var n = root.TandrelPresets.cleanName(field.value);
      if (!n) { s.note = 'A preset needs a name'; paint(); return; }
      save(n);
      field.value = '';
    }
    doc.getElementById('presetSave').addEventListener('click', saveTyped);
    field.addEventListener('keydown', function (e) {
      e.stopPropagation();
      if (e.key === 'Enter') saveTyped();
    });
    doc.getElementById('presetDelete').addEventListener('click', function () {
      var p = current();
      if (p && p.user) remove(p.name);
    });

    paintList();

    return {
      state: s,
      load: load,
      /* A control moved: the mark shows (the plug-in's records say so themselves). */
      moved: function (id) {
        if (H || s.loading || !s.name || id === 'bypass') return;
        if (!s.modified) { s.modified = true; paint(); }
      },
      /* A record from the plug-in: the preset, the list (full records), the note (once). */
      record: function (d) {
        var again = false;
        if (d.preset && typeof d.preset === 'object') {
          var n = typeof d.preset.name === 'string' ? d.preset.name : '';
          if (n !== s.name || !!d.preset.modified !== s.modified) { s.name = n; s.modified = !!d.preset.modified; again = true; }
        }
        if (Array.isArray(d.presets)) {
          s.list = d.presets.filter(function (p) { return p && typeof p.name === 'string'; })
            .map(function (p) { return { name: p.name, group: String(p.group || ''), user: !!p.user }; });
          paintList();
          again = false;
        }
        // A note comes in one record; it stays until the next request.
        if (typeof d.presetNote === 'string' && d.presetNote && d.presetNote !== s.note) { s.note = d.presetNote; again = true; }
        if (again) paint();
      }
    };
  }

  var TandrelBar = { init: init };
  root.TandrelBar = TandrelBar;
  if (typeof module !== 'undefined') module.exports = TandrelBar;
})(typeof window !== 'undefined' ? window : globalThis);
