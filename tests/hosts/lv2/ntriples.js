'use strict';
/* The statements of an N-Triples text (what sordi writes) as subject -> predicate -> [objects].
   IRIs keep their brackets off; literals are { value, type }. Accepts only what sordi writes:
   one statement a line. */

const TERM = String.raw`<([^>]*)>|(_:\S+)|"((?:[^"\\]|\\.)*)"(?:\^\^<([^>]*)>|@[\w-]+)?`;
const LINE = new RegExp(`^(${TERM})\\s+(${TERM})\\s+(${TERM})\\s*\\.$`);

function term(m, at) {
  if (m[at + 1] !== undefined) return m[at + 1];
  if (m[at + 2] !== undefined) return m[at + 2];
  return { value: JSON.parse(`"${m[at + 3]}"`), type: m[at + 4] };
}

function readNTriples(text) {
  const graph = new Map();
  for (const line of text.split('\n')) {
    if (!line.trim()) continue;
    const m = LINE.exec(line);
    if (!m) throw new Error(`not an N-Triples statement: ${line}`);
    const [s, p, o] = [term(m, 1), term(m, 6), term(m, 11)];
    if (!graph.has(s)) graph.set(s, new Map());
    const props = graph.get(s);
    if (!props.has(p)) props.set(p, []);
    props.get(p).push(o);
  }
  return {
    objects: (s, p) => graph.get(s)?.get(p) ?? [],
    one(s, p) {
      const all = this.objects(s, p);
      if (all.length !== 1) throw new Error(`${s} has ${all.length} values of ${p}, not one`);
      return all[0];
    },
  };
}

module.exports = { readNTriples };
