// Lays out the graphs that FormatNodesBenchmarks exported (SORVAN_LAYOUT_EXPORT) with the layered
// algorithm of elkjs and with dagre, given the same node boxes and wires, and prints one table of
// time, crossings, total edge length, bends and node overlaps next to the figures of our layout.
// The generated graphs (graph_<N>_plain.json) come first, then the demo project's graphs
// (graph_sample_<Blueprint>_<Graph>_plain.json), named by their "name" field.
//
// Usage: node compare.mjs <export folder> [runs]
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import ELK from 'elkjs/lib/elk.bundled.js';
import dagre from '@dagrejs/dagre';

const folder = process.argv[2];
const runs = Number(process.argv[3] ?? 3);
if (!folder) {
	console.error('usage: node compare.mjs <export folder> [runs]');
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

/**
 * Crossings of the wires as a graph editor draws them at these node positions: straight from the
 * source's pin row on its right side to the target's pin row on its left side, bend points unused.
 */
function straightCrossings(graph, boxes) {
	return countCrossings(graph.edges.map((e) => {
		const s = boxes[e.source];
		const t = boxes[e.target];
		return [{ x: s.x + s.width, y: s.y + e.sourceY }, { x: t.x, y: t.y + e.targetY }];
	}));
}

function measure(boxes, wires) {
	let length = 0;
	let bends = 0;
	for (const points of wires) {
		bends += Math.max(points.length - 2, 0);
		for (let i = 0; i + 1 < points.length; ++i) {
			length += Math.hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
		}
	}
	let overlaps = 0;
	const sorted = [...boxes].sort((a, b) => a.x - b.x);
	for (let i = 0; i < sorted.length; ++i) {
		const a = sorted[i];
		for (let j = i + 1; j < sorted.length && sorted[j].x < a.x + a.width; ++j) {
			const b = sorted[j];
			if (a.y < b.y + b.height && b.y < a.y + a.height) ++overlaps;
		}
	}
	return { crossings: countCrossings(wires), length, bends, overlaps };
}

/** Our result: positions as exported, wires straight from pin row to pin row. */
function ours(graph) {
	const wires = graph.edges.map((e) => {
		const s = graph.nodes[e.source];
		const t = graph.nodes[e.target];
		return [{ x: s.x + s.width, y: s.y + e.sourceY }, { x: t.x, y: t.y + e.targetY }];
	});
	return { ms: graph.milliseconds, ...measure(graph.nodes, wires), straight: straightCrossings(graph, graph.nodes) };
}

async function elkLayout(graph) {
	const elk = new ELK();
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
	const wires = result.edges.map((e) => {
		const section = e.sections[0];
		return [section.startPoint, ...(section.bendPoints ?? []), section.endPoint];
	});
	return { ms, ...measure(boxes, wires), straight: straightCrossings(graph, boxes) };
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
	const wires = graph.edges.map((e, i) => {
		const points = g.edge({ v: String(e.source), w: String(e.target), name: `e${i}` }).points;
		const s = boxes[e.source];
		const t = boxes[e.target];
		return [{ x: s.x + s.width, y: s.y + e.sourceY }, ...points.slice(1, -1), { x: t.x, y: t.y + e.targetY }];
	});
	return { ms, ...measure(boxes, wires), straight: straightCrossings(graph, boxes) };
}

async function best(layout) {
	let chosen = null;
	for (let run = 0; run < runs; ++run) {
		const result = await layout();
		if (chosen === null || result.ms < chosen.ms) chosen = result;
	}
	return chosen;
}

// Generated graphs first, smallest first; then the demo project's graphs by name.
const exported = readdirSync(folder);
const generated = exported.filter((f) => /^graph_\d+_plain\.json$/.test(f))
	.sort((a, b) => Number(a.match(/\d+/)[0]) - Number(b.match(/\d+/)[0]))
	.map((file) => ({ file, graph: JSON.parse(readFileSync(join(folder, file), 'utf8')) }));
const samples = exported.filter((f) => /^graph_sample_.+_plain\.json$/.test(f))
	.map((file) => {
		const graph = JSON.parse(readFileSync(join(folder, file), 'utf8'));
		return { file, graph, label: graph.name ?? file.replace(/^graph_sample_(.+)_plain\.json$/, '$1') };
	})
	.sort((a, b) => (a.label < b.label ? -1 : a.label > b.label ? 1 : 0));
const rows = [];
for (const { graph, label } of [...generated, ...samples]) {
	const size = `${graph.nodes.length} nodes, ${graph.edges.length} wires`;
	const name = label ? `${label} (${size})` : size;
	rows.push({ graph: name, program: 'FormatNodes', ...ours(graph) });
	rows.push({ graph: name, program: 'elkjs layered', ...(await best(() => elkLayout(graph))) });
	rows.push({ graph: name, program: 'dagre', ...(await best(async () => dagreLayout(graph))) });
}
const header = ['graph', 'program', 'time ms', 'crossings', 'straight crossings', 'edge length', 'bends', 'overlaps'];
const lines = rows.map((r) => [r.graph, r.program, r.ms.toFixed(1), String(r.crossings), String(r.straight), r.length.toFixed(0), String(r.bends), String(r.overlaps)]);
const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
const format = (cells) => '| ' + cells.map((c, i) => c.padEnd(widths[i])).join(' | ') + ' |';
console.log(format(header));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
for (const line of lines) console.log(format(line));
