/*
 * Times the layered layout solver on generated Blueprint-like graphs and reports the quality of
 * each drawing as benchmark counters. Generate builds vertices, wires, seeded ranks and orders
 * once per node count. Feed copies them into a fresh FLayeredLayout in index order, so layout
 * vertex and edge ids equal positions in G.Vertices and G.Edges, which Measure relies on when it
 * reads positions and dummy chains. The timing covers construction, feeding and Solve; the
 * counters come from one more untimed solve after the loop.
 */
#include "CoreMinimal.h"
#include "LayeredLayout.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
	// Distance between layers, handed to the solver as LayerSpacing.
	constexpr float Pitch = 300.0f;

	struct FGenVertex
	{
		float Width = 220.0f;
		float Height = 60.0f;
		bool bSpine = false;
		int32 Inputs = 0;  // data inputs taken so far (exec nodes start below their exec pin)
		// Exec-output rows; a branch sets 2, and together with Inputs this sets the node height.
		int32 Outputs = 1;
	};

	struct FGenEdge
	{
		int32 From;
		int32 To;
		// Port offsets are Y distances from the top of the node, as PinY gives them.
		float FromPort;
		float ToPort;
		bool bSpine;
	};

	/** A Blueprint-like event graph: exec spines with branches, pure nodes fanning into them, and
	    shared getters read far apart. Ranks and orders are seeded the way the editor layout does. */
	struct FGenGraph
	{
		TArray<FGenVertex> Vertices;
		TArray<FGenEdge> Edges;
		TArray<int32> Rank;
		TArray<int32> Order;
		TArray<int32> EventOf; // each event's nodes form one connected part
	};

	struct FRandom
	{
		uint32 State;
		// Linear congruential step; the low 8 bits are dropped before the modulo. Range must be
		// positive.
		int32 Next(int32 Range)
		{
			State = State * 1664525u + 1013904223u;
			return int32((State >> 8) % uint32(Range));
		}
	};

	float PinY(int32 Index)
	{
		// Row centre of the Index-th pin: 38 for row 0, 62 for row 1, 86 for row 2.
		return 38.0f + 24.0f * float(Index);
	}

	FGenGraph Generate(int32 NumNodes, uint32 Seed)
	{
		FGenGraph G;
		FRandom Random{Seed};
		// Width is one of 220, 240, 260 or 280. A spine node starts with one input taken by its
		// exec pin. The vertex inherits the event of the vertex before it, which holds because
		// each event's nodes are created one after another.
		auto NewVertex = [&G, &Random](bool bSpine)
		{
			FGenVertex V;
			V.bSpine = bSpine;
			V.Width = float(220 + 20 * Random.Next(4));
			V.Inputs = bSpine ? 1 : 0;
			G.EventOf.Add(G.EventOf.Num() > 0 ? G.EventOf.Last() : 0);
			return G.Vertices.Add(V);
		};
		auto Data = [&G](int32 From, int32 To)
		{
			// A spine source's data output sits on row 1, below its exec output; a pure source
			// uses row 0. Each data wire takes the consumer's next free input row.
			G.Edges.Add(FGenEdge{From, To, PinY(G.Vertices[From].bSpine ? 1 : 0), PinY(G.Vertices[To].Inputs++), false});
		};
		TArray<int32> Getters;
		// Pure fan-in: a pure node with up to two inputs of its own, reaching back to shared getters.
		TFunction<void(int32, int32)> FeedData = [&](int32 Consumer, int32 Depth)
		{
			// At depth 0 a consumer gets 0 to 3 feeders, deeper ones 0 to 2; pure nodes at depth 2
			// get none, so expressions are at most three levels deep.
			const int32 Count = Random.Next(Depth == 0 ? 4 : 3);
			for (int32 I = 0; I < Count && G.Vertices.Num() < NumNodes; ++I)
			{
				// A quarter of the feeders reuse an existing getter, which is what makes one node
				// feed several consumers.
				if (Getters.Num() > 0 && Random.Next(4) == 0)
				{
					Data(Getters[Random.Next(Getters.Num())], Consumer);
					continue;
				}
				const int32 Pure = NewVertex(false);
				Data(Pure, Consumer);
				if (Depth < 2)
				{
					FeedData(Pure, Depth + 1);
				}
				// Only input-less pure nodes become getters, so reading one again cannot close a
				// cycle.
				if (G.Vertices[Pure].Inputs == 0 && Random.Next(2) == 0)
				{
					Getters.Add(Pure);
				}
			}
		};
		while (G.Vertices.Num() < NumNodes)
		{
			const int32 Event = NewVertex(true);
			// Events have no exec input, so the spine default of one taken input is undone.
			G.Vertices[Event].Inputs = 0;
			G.EventOf[Event] = Event;
			Getters.Reset(); // variables are read again within one event's chain, rarely across events
			TArray<TPair<int32, float>> Open; // exec outputs still to continue: (node, port)
			Open.Add(TPair<int32, float>(Event, PinY(0)));
			int32 Length = 0;
			// Popping the last open output continues the most recent branch first; one event's
			// chain stops at 60 exec nodes or when the node budget is spent.
			while (Open.Num() > 0 && G.Vertices.Num() < NumNodes && Length < 60)
			{
				const TPair<int32, float> Tail = Open.Pop();
				const int32 Node = NewVertex(true);
				G.Edges.Add(FGenEdge{Tail.Key, Node, Tail.Value, PinY(0), true});
				++Length;
				FeedData(Node, 0);
				const bool bBranch = Random.Next(6) == 0;
				// One node in six branches when fewer than three outputs are open; its second
				// output is on row 1.
				if (bBranch && Open.Num() < 3)
				{
					G.Vertices[Node].Outputs = 2;
					Open.Add(TPair<int32, float>(Node, PinY(1)));
				}
				// The chain continues from row 0 except with chance 1 in 14, and always when
				// nothing else is open, so Open is never empty after a step and only the cap or
				// the budget ends an event.
				if (Random.Next(14) != 0 || Open.Num() == 0)
				{
					Open.Add(TPair<int32, float>(Node, PinY(0)));
				}
			}
		}
		for (FGenVertex& V : G.Vertices)
		{
			// Height fits the taller pin column: a node with three inputs gets 24*3+36 = 108.
			V.Height = 24.0f * float(FMath::Max3(1, V.Inputs, V.Outputs)) + 36.0f;
		}

		// Ranks as the editor layout gives them: longest path, then data nodes pulled next to their
		// nearest consumer.
		const int32 Num = G.Vertices.Num();
		TArray<TArray<int32>> Succ;
		TArray<TArray<int32>> Pred;
		Succ.SetNum(Num);
		Pred.SetNum(Num);
		TArray<int32> InDegree;
		InDegree.Init(0, Num);
		for (const FGenEdge& E : G.Edges)
		{
			// AddUnique folds parallel wires, such as one getter read twice by the same consumer,
			// into a single adjacency.
			Succ[E.From].AddUnique(E.To);
			Pred[E.To].AddUnique(E.From);
		}
		for (int32 V = 0; V < Num; ++V)
		{
			InDegree[V] = Pred[V].Num();
		}
		TArray<int32> Topo;
		// Exec wires run from older to newer nodes and each pure tree ends in a spine node, so
		// there is no cycle and every vertex reaches Topo.
		for (int32 V = 0; V < Num; ++V)
		{
			if (InDegree[V] == 0)
			{
				Topo.Add(V);
			}
		}
		for (int32 Head = 0; Head < Topo.Num(); ++Head)
		{
			for (int32 S : Succ[Topo[Head]])
			{
				if (--InDegree[S] == 0)
				{
					Topo.Add(S);
				}
			}
		}
		G.Rank.Init(0, Num);
		for (int32 V : Topo)
		{
			for (int32 P : Pred[V])
			{
				// Longest-path rank: each vertex sits one past its deepest predecessor.
				G.Rank[V] = FMath::Max(G.Rank[V], G.Rank[P] + 1);
			}
		}
		// Walking Topo backwards settles successors first, so a chain of pure nodes is pulled
		// right in one pass: a pure node feeding a rank-5 node moves to rank 4, and its own feeder
		// then to 3.
		for (int32 Index = Topo.Num() - 1; Index >= 0; --Index)
		{
			const int32 V = Topo[Index];
			if (!G.Vertices[V].bSpine && Succ[V].Num() > 0)
			{
				int32 First = INT32_MAX;
				for (int32 S : Succ[V])
				{
					First = FMath::Min(First, G.Rank[S]);
				}
				// Keeps the rank from going below zero.
				if (First >= 1)
				{
					G.Rank[V] = First - 1;
				}
			}
		}

		// Orders as the editor layout gives them: one barycentre sweep down and one up, each event's
		// part on its own (the editor lays out one connected part at a time), parts one below the other.
		int32 MaxRank = 0;
		for (int32 R : G.Rank)
		{
			MaxRank = FMath::Max(MaxRank, R);
		}
		TArray<TArray<int32>> Layers;
		Layers.SetNum(MaxRank + 1);
		for (int32 V = 0; V < Num; ++V)
		{
			Layers[G.Rank[V]].Add(V);
		}
		G.Order.Init(0, Num);
		auto Renumber = [&G](const TArray<int32>& Layer)
		{
			for (int32 I = 0; I < Layer.Num(); ++I)
			{
				G.Order[Layer[I]] = I;
			}
		};
		// The barycentre key is scaled by 1000 so integer division keeps three decimals:
		// neighbours at orders 1 and 2 give 1500. A vertex without neighbours on that side keeps
		// its current order as its key.
		auto SortBy = [&G, &Renumber](TArray<int32>& Layer, const TArray<TArray<int32>>& Neighbours)
		{
			TArray<int64> Keys;
			Keys.SetNum(G.Vertices.Num());
			for (int32 V : Layer)
			{
				int64 Sum = 0;
				for (int32 N : Neighbours[V])
				{
					Sum += int64(G.Order[N]) * 1000;
				}
				Keys[V] = Neighbours[V].Num() > 0 ? Sum / Neighbours[V].Num() : int64(G.Order[V]) * 1000;
			}
			Layer.Sort([&Keys, &G](int32 A, int32 B)
			{
				// Grouping by event first keeps each event's part in one contiguous block, with
				// events in creation order.
				if (G.EventOf[A] != G.EventOf[B])
				{
					return G.EventOf[A] < G.EventOf[B];
				}
				// Ties fall back to the vertex index, so the resulting order is deterministic.
				return Keys[A] < Keys[B] || (Keys[A] == Keys[B] && A < B);
			});
			Renumber(Layer);
		};
		for (TArray<int32>& Layer : Layers)
		{
			Renumber(Layer);
		}
		// Down sweep by predecessors from layer 1, then up sweep by successors from the
		// second-to-last layer.
		for (int32 L = 1; L <= MaxRank; ++L)
		{
			SortBy(Layers[L], Pred);
		}
		for (int32 L = MaxRank - 1; L >= 0; --L)
		{
			SortBy(Layers[L], Succ);
		}
		return G;
	}

	struct FMetrics
	{
		int64 Crossings = 0;
		double Length = 0.0;
		int64 Bends = 0;
		int64 Sloped = 0;
		int64 SlopedSpine = 0;
		int64 Overlaps = 0;
		double Height = 0.0;
	};

	// With bSeedOrders false only ranks are seeded and the solver chooses the orders.
	void Feed(FLayeredLayout& Layout, const FGenGraph& G, bool bSeedOrders)
	{
		for (const FGenVertex& V : G.Vertices)
		{
			Layout.AddVertex(V.Width, V.Height);
		}
		for (int32 V = 0; V < G.Vertices.Num(); ++V)
		{
			Layout.SetSeedRank(V, G.Rank[V]);
			if (bSeedOrders)
			{
				Layout.SetSeedOrder(V, G.Order[V]);
			}
		}
		for (const FGenEdge& E : G.Edges)
		{
			Layout.AddEdge(E.From, E.To, E.FromPort, E.ToPort, E.bSpine);
		}
	}

	/** Measures the drawing: wires are polylines from pin to pin through their dummies. */
	FMetrics Measure(const FLayeredLayout& Layout, const FGenGraph& G)
	{
		FMetrics M;
		struct FPiece
		{
			double Y0;
			double Y1;
		};
		// Segment pieces keyed by their rounded left X; only pieces starting at the same X are
		// compared for crossings.
		TMap<int64, TArray<FPiece>> ByColumn;
		for (int32 EdgeId = 0; EdgeId < G.Edges.Num(); ++EdgeId)
		{
			const FGenEdge& E = G.Edges[EdgeId];
			TArray<TVector2<double>> Points;
			const TVector2<double> From = Layout.GetPosition(E.From);
			const TVector2<double> To = Layout.GetPosition(E.To);
			// Port offsets are added to the vertex position; dummy positions are used as they are.
			Points.Add(TVector2<double>(From.X, From.Y + E.FromPort));
			for (int32 D : Layout.GetEdgeChain(EdgeId))
			{
				Points.Add(Layout.GetPosition(D));
			}
			Points.Add(TVector2<double>(To.X, To.Y + E.ToPort));
			// A wire counts as sloped when its two pin ends differ by more than one unit in Y.
			const bool bSloped = FMath::Abs(Points[0].Y - Points.Last().Y) > 1.0;
			M.Sloped += bSloped ? 1 : 0;
			M.SlopedSpine += bSloped && E.bSpine ? 1 : 0;
			for (int32 I = 0; I + 1 < Points.Num(); ++I)
			{
				TVector2<double> A = Points[I];
				TVector2<double> B = Points[I + 1];
				M.Length += std::sqrt((B.X - A.X) * (B.X - A.X) + (B.Y - A.Y) * (B.Y - A.Y));
				if (I > 0)
				{
					const TVector2<double> P = Points[I - 1];
					// Dividing by at least 1 keeps the slope of a vertical piece finite.
					const double SlopeIn = (A.Y - P.Y) / FMath::Max(1.0, FMath::Abs(A.X - P.X));
					const double SlopeOut = (B.Y - A.Y) / FMath::Max(1.0, FMath::Abs(B.X - A.X));
					M.Bends += FMath::Abs(SlopeIn - SlopeOut) > 1e-3 ? 1 : 0;
				}
				// Vertical pieces have no X extent and are left out of the crossing count.
				if (A.X == B.X)
				{
					continue;
				}
				if (A.X > B.X)
				{
					Swap(A, B);
				}
				ByColumn.FindOrAdd(std::llround(A.X)).Add(FPiece{A.Y, B.Y});
			}
		}
		for (const TPair<int64, TArray<FPiece>>& Column : ByColumn)
		{
			const TArray<FPiece>& Pieces = Column.Value;
			for (int32 I = 0; I < Pieces.Num(); ++I)
			{
				for (int32 J = I + 1; J < Pieces.Num(); ++J)
				{
					// Two pieces in one column cross when their vertical order flips between the
					// left and right ends, making the product negative; a shared endpoint gives
					// zero and is not counted.
					M.Crossings += (Pieces[I].Y0 - Pieces[J].Y0) * (Pieces[I].Y1 - Pieces[J].Y1) < 0.0 ? 1 : 0;
				}
			}
		}
		// Overlapping node boxes, any two (sweep over X).
		TArray<int32> ByX;
		for (int32 V = 0; V < G.Vertices.Num(); ++V)
		{
			ByX.Add(V);
			M.Height = FMath::Max(M.Height, Layout.GetPosition(V).Y + G.Vertices[V].Height);
		}
		// Sorted by X, ties by index, so the inner loop can stop at the first box starting at or
		// past P's right edge.
		ByX.Sort([&Layout](int32 A, int32 B) { return Layout.GetPosition(A).X < Layout.GetPosition(B).X || (Layout.GetPosition(A).X == Layout.GetPosition(B).X && A < B); });
		for (int32 I = 0; I < ByX.Num(); ++I)
		{
			const TVector2<double> P = Layout.GetPosition(ByX[I]);
			const FGenVertex& VP = G.Vertices[ByX[I]];
			for (int32 J = I + 1; J < ByX.Num(); ++J)
			{
				const TVector2<double> Q = Layout.GetPosition(ByX[J]);
				if (Q.X >= P.X + VP.Width)
				{
					break;
				}
				const FGenVertex& VQ = G.Vertices[ByX[J]];
				M.Overlaps += (P.Y < Q.Y + VQ.Height && Q.Y < P.Y + VP.Height) ? 1 : 0;
			}
		}
		return M;
	}

	void Report(benchmark::State& State, const FLayeredLayout& Layout, const FGenGraph& G)
	{
		const FMetrics M = Measure(Layout, G);
		State.counters["nodes"] = double(G.Vertices.Num());
		State.counters["edges"] = double(G.Edges.Num());
		// Vertices beyond the real ones are dummies the solver inserted.
		State.counters["dummies"] = double(Layout.GetNumVertices() - G.Vertices.Num());
		State.counters["crossings"] = double(M.Crossings);
		State.counters["length"] = M.Length;
		State.counters["bends"] = double(M.Bends);
		State.counters["sloped"] = double(M.Sloped);
		State.counters["sloped_spine"] = double(M.SlopedSpine);
		State.counters["overlaps"] = double(M.Overlaps);
		State.counters["height"] = M.Height;
	}

	/** Arg 0: node count. Arg 1: 1 = orders seeded as the editor layout seeds them, 0 = solver orders. */
	void BM_LayeredSolve(benchmark::State& State)
	{
		// The seed depends only on the node count, so each size always gets the same graph, built
		// outside the timed loop.
		const FGenGraph G = Generate(int32(State.range(0)), 2024u + uint32(State.range(0)));
		const bool bSeedOrders = State.range(1) != 0;
		FLayeredConfig Config;
		Config.LayerSpacing = Pitch;
		Config.NodeSpacing = 80.0f;
		for (auto _ : State)
		{
			// Each iteration builds, feeds and solves a fresh layout, all inside the timing.
			FLayeredLayout Layout(Config);
			Feed(Layout, G, bSeedOrders);
			Layout.Solve();
			benchmark::DoNotOptimize(Layout.GetPosition(0));
		}
		// One more untimed solve supplies the drawing that the counters describe.
		FLayeredLayout Layout(Config);
		Feed(Layout, G, bSeedOrders);
		Layout.Solve();
		Report(State, Layout, G);
	}
}

// Three sizes, each run with editor-seeded orders and with solver-chosen orders.
BENCHMARK(BM_LayeredSolve)
	->ArgNames({"nodes", "seeded_orders"})
	->Args({100, 1})
	->Args({500, 1})
	->Args({2000, 1})
	->Args({100, 0})
	->Args({500, 0})
	->Args({2000, 0})
	->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
