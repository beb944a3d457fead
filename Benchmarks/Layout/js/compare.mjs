// Lays out the graphs that FormatNodesBenchmarks exported (SORVAN_LAYOUT_EXPORT) with the layered
// algorithm of elkjs and with dagre, given the same node boxes and wires, and prints one table of
// time, crossings, total edge length, bends and node overlaps next to the figures of our layout,
// without and with reroute knots.
// The generated graphs (graph_<N>_plain.json, with graph_<N>_knots.json) come first, then the demo
// project's graphs (graph_sample_<Blueprint>_<Graph>_plain.json), named by their "name" field.
//
// Usage: node compare.mjs <export folder> [timed runs]
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import ELK from 'elkjs/lib/elk.bundled.js';
import dagre from '@dagrejs/dagre';

const folder = process.argv[2];
/** Untimed runs that let the JavaScript engine compile the program's hot paths first. */
const warmupRuns = 2;
const timedRuns = Number(process.argv[3] ?? 7);
if (!folder || !(timedRuns >= 1)) {
	console.error('usage: node compare.mjs <export folder> [timed runs, default 7]');
	process.exit(2);
}

/** Pairs of segments of different wires that cross inside both (touching ends do not count). */
function countCrossings(wires) {
	const segments = [];
	wires.forEach((points, wire) => {
		for (let i = 0; i + 1 < points.length; ++i) {
			const [a, b] = [points[i], points[i + 1]];
			segments.push({ a, b, wire, minX: Math.min(a.x, b.x), maxX: Math.max(a.x, b.x) });
		}
	});
	segments.sort((s, t) => s.minX - t.minX);
	const side = (p, q, r) => (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
	let crossings = 0;
	for (let i = 0; i < segments.length; ++i) {
		const s = segments[i];
		for (let j = i + 1; j < segments.length && segments[j].minX < s.maxX; ++j) {
			const t = segments[j];
			if (t.wire === s.wire) continue;
			const d1 = side(t.a, t.b, s.a), d2 = side(t.a, t.b, s.b);
			const d3 = side(s.a, s.b, t.a), d4 = side(s.a, s.b, t.b);
			if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) ++crossings;
		}
	}
	return crossings;
}

function wireLength(points) {
	let length = 0;
	for (let i = 0; i + 1 < points.length; ++i) {
		length += Math.hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
	}
	return length;
}

/** Pairs of overlapping boxes. */
function countOverlaps(boxes) {
	let overlaps = 0;
	const sorted = [...boxes].sort((a, b) => a.x - b.x);
	for (let i = 0; i < sorted.length; ++i) {
		const a = sorted[i];
		for (let j = i + 1; j < sorted.length && sorted[j].x < a.x + a.width; ++j) {
			const b = sorted[j];
			if (a.y < b.y + b.height && b.y < a.y + a.height) ++overlaps;
		}
	}
	return overlaps;
}

/** A wire leaves a node's right side and enters its left side; a knot's wires meet at its centre. */
const outAt = (box, y) => ({ x: box.knot ? box.x + box.width / 2 : box.x + box.width, y: box.y + y });
const inAt = (box, y) => ({ x: box.knot ? box.x + box.width / 2 : box.x, y: box.y + y });

/**
 * The graph's wires as a graph editor draws them at these node positions: straight from the
 * source's pin row to the target's pin row, bend points unused. Wires are taken from node to node,
 * so a wire threaded through knots counts once, from its first pin to its last.
 */
function straightWires(graph, boxes) {
	return nodeToNodeWires(graph).map((w) => [outAt(boxes[w.source], w.sourceY), inAt(boxes[w.target], w.targetY)]);
}

/** The wires between nodes that are not knots, each knot chain followed to its ends. */
function nodeToNodeWires(graph) {
	const isKnot = (id) => graph.nodes[id].knot === true;
	const leaving = new Map();
	for (const e of graph.edges) {
		if (!leaving.has(e.source)) leaving.set(e.source, []);
		leaving.get(e.source).push(e);
	}
	const wires = [];
	const follow = (start, e, seen) => {
		if (!isKnot(e.target)) {
			wires.push({ source: start.source, sourceY: start.sourceY, target: e.target, targetY: e.targetY });
			return;
		}
		if (seen.has(e.target)) return;
		seen.add(e.target);
		for (const next of leaving.get(e.target) ?? []) follow(start, next, seen);
		seen.delete(e.target);
	};
	for (const e of graph.edges) {
		if (!isKnot(e.source)) follow(e, e, new Set());
	}
	return wires;
}

/**
 * The quality figures of one layout. Drawn wires are what the program returns (pin to pin
 * through its bend points or knots); straight wires ignore both, so that edge length and
 * straight crossings are measured the same way for every program.
 */
function quality(graph, boxes, drawn, ms) {
	const straight = straightWires(graph, boxes);
	return {
		ms,
		crossings: countCrossings(drawn),
		straight: countCrossings(straight),
		length: straight.reduce((sum, points) => sum + wireLength(points), 0),
		bends: drawn.reduce((sum, points) => sum + Math.max(points.length - 2, 0), 0) + boxes.filter((b) => b.knot).length,
		overlaps: countOverlaps(boxes),
	};
}

/** Our result as exported: wires straight from pin row to pin row, through knots where there are any. */
function ours(graph) {
	const drawn = graph.edges.map((e) => [outAt(graph.nodes[e.source], e.sourceY), inAt(graph.nodes[e.target], e.targetY)]);
	return quality(graph, graph.nodes, drawn, graph.milliseconds);
}

// One instance for every run: making one loads the whole layout program, which is no part of a layout.
const elk = new ELK();

async function elkLayout(graph) {
	const ports = new Map();
	const portOf = (node, side, y) => {
		const id = `n${node}_${side}_${y}`;
		if (!ports.has(id)) ports.set(id, { node, side, y });
		return id;
	};
	const edges = graph.edges.map((e, i) => ({
		id: `e${i}`,
		sources: [portOf(e.source, 'EAST', e.sourceY)],
		targets: [portOf(e.target, 'WEST', e.targetY)],
	}));
	const children = graph.nodes.map((n) => ({
		id: `n${n.id}`,
		width: n.width,
		height: n.height,
		layoutOptions: { 'elk.portConstraints': 'FIXED_POS' },
		ports: [],
	}));
	for (const [id, p] of ports) {
		children[p.node].ports.push({
			id,
			width: 1,
			height: 1,
			x: p.side === 'EAST' ? graph.nodes[p.node].width : -1,
			y: p.y,
			layoutOptions: { 'elk.port.side': p.side },
		});
	}
	const input = {
		id: 'root',
		layoutOptions: {
			'elk.algorithm': 'layered',
			'elk.direction': 'RIGHT',
			'elk.spacing.nodeNode': '80',
			'elk.layered.spacing.nodeNodeBetweenLayers': '80',
		},
		children,
		edges,
	};
	const start = performance.now();
	const result = await elk.layout(input);
	const ms = performance.now() - start;
	const boxes = result.children.map((c) => ({ x: c.x, y: c.y, width: c.width, height: c.height }));
	const drawn = result.edges.map((e) => {
		const section = e.sections[0];
		return [section.startPoint, ...(section.bendPoints ?? []), section.endPoint];
	});
	return quality(graph, boxes, drawn, ms);
}

function dagreLayout(graph) {
	const g = new dagre.graphlib.Graph({ multigraph: true });
	g.setGraph({ rankdir: 'LR', nodesep: 80, ranksep: 80 });
	g.setDefaultEdgeLabel(() => ({}));
	for (const n of graph.nodes) g.setNode(String(n.id), { width: n.width, height: n.height });
	graph.edges.forEach((e, i) => g.setEdge(String(e.source), String(e.target), {}, `e${i}`));
	const start = performance.now();
	dagre.layout(g);
	const ms = performance.now() - start;
	// dagre gives centres.
	const boxes = graph.nodes.map((n) => {
		const v = g.node(String(n.id));
		return { x: v.x - v.width / 2, y: v.y - v.height / 2, width: v.width, height: v.height };
	});
	// dagre has no ports: its routes end on the node boundaries, aimed at the centres. A wire
	// starts and ends at its pins, so the route's ends move there and its bend points stay.
	const drawn = graph.edges.map((e, i) => {
		const points = g.edge({ v: String(e.source), w: String(e.target), name: `e${i}` }).points;
		return [outAt(boxes[e.source], e.sourceY), ...points.slice(1, -1), inAt(boxes[e.target], e.targetY)];
	});
	return quality(graph, boxes, drawn, ms);
}

/** Two untimed runs, then the median time of the timed runs (the layouts themselves do not vary). */
async function warmedMedian(layout) {
	for (let run = 0; run < warmupRuns; ++run) await layout();
	const results = [];
	for (let run = 0; run < timedRuns; ++run) results.push(await layout());
	const times = results.map((r) => r.ms).sort((a, b) => a - b);
	const middle = Math.floor(times.length / 2);
	const median = times.length % 2 === 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
	return { ...results[0], ms: median };
}

const read = (file) => JSON.parse(readFileSync(join(folder, file), 'utf8'));

// Generated graphs first, smallest first; then the demo project's graphs by name.
const exported = readdirSync(folder);
const generated = exported.filter((f) => /^graph_\d+_plain\.json$/.test(f))
	.sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0]))
	.map((file) => {
		const knotsFile = file.replace(/_plain\.json$/, '_knots.json');
		return { graph: read(file), knots: existsSync(join(folder, knotsFile)) ? read(knotsFile) : null };
	});
const samples = exported.filter((f) => /^graph_sample_.+_plain\.json$/.test(f))
	.map((file) => {
		const graph = read(file);
		return { graph, knots: null, label: graph.name ?? file.replace(/^graph_sample_(.+)_plain\.json$/, '$1') };
	})
	.sort((a, b) => (a.label < b.label ? -1 : a.label > b.label ? 1 : 0));
const rows = [];
for (const { graph, knots, label } of [...generated, ...samples]) {
	const size = `${graph.nodes.length} nodes, ${graph.edges.length} wires`;
	const name = label ? `${label} (${size})` : size;
	rows.push({ graph: name, program: 'FormatNodes', ...ours(graph) });
	if (knots) rows.push({ graph: name, program: 'FormatNodes, knots', ...ours(knots) });
	rows.push({ graph: name, program: 'elkjs layered', ...(await warmedMedian(() => elkLayout(graph))) });
	rows.push({ graph: name, program: 'dagre', ...(await warmedMedian(async () => dagreLayout(graph))) });
}
const header = ['graph', 'program', 'time ms', 'crossings', 'straight crossings', 'edge length', 'bends', 'overlaps'];
const lines = rows.map((r) => [r.graph, r.program, r.ms.toFixed(r.ms < 10 ? 2 : 1), String(r.crossings), String(r.straight), r.length.toFixed(0), String(r.bends), String(r.overlaps)]);
const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
const format = (cells) => '| ' + cells.map((c, i) => c.padEnd(widths[i])).join(' | ') + ' |';
console.log(format(header));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
for (const line of lines) console.log(format(line));
