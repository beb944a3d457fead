#include "LayoutTestGraphs.h"

namespace
{
	constexpr double Pitch = 300.0;
	constexpr double NodeGap = 80.0;
	/** Free space right of a box wider than the pitch (FLayeredConfig::LayerGap). */
	constexpr double WideGap = 80.0;

	// ------------------------------------------------------------------ fixtures

	/** Exec chain of nodes of different heights joined through their first pins. */
	FTestGraph SpineOfMixedHeights()
	{
		FTestGraph G;
		G.Name = "SpineOfMixedHeights";
		const int32 A = G.Add(60.0f, 0, 0);
		const int32 B = G.Add(156.0f, 1, 0);
		const int32 C = G.Add(84.0f, 2, 0);
		G.Link(A, B, 38.0f, 38.0f, true);
		G.Link(B, C, 38.0f, 38.0f, true);
		return G;
	}

	/** A small event graph as the editor layout seeds it: branch, pulled data nodes, one long wire. */
	FTestGraph EventWithBranch()
	{
		FTestGraph G;
		G.Name = "EventWithBranch";
		const int32 Event = G.Add(60.0f, 0, 0);
		const int32 Getter = G.Add(60.0f, 0, 1);
		const int32 Branch = G.Add(84.0f, 1, 0);
		const int32 Then = G.Add(108.0f, 2, 0);
		const int32 Else = G.Add(84.0f, 2, 1);
		const int32 Pure = G.Add(84.0f, 2, 2);
		const int32 Tail = G.Add(84.0f, 3, 0);
		const int32 Far = G.Add(84.0f, 5, 0);
		G.Link(Event, Branch, 38.0f, 38.0f, true);
		G.Link(Getter, Branch, 38.0f, 62.0f);
		G.Link(Branch, Then, 38.0f, 38.0f, true);
		G.Link(Branch, Else, 62.0f, 38.0f, true);
		G.Link(Then, Tail, 38.0f, 38.0f, true);
		G.Link(Pure, Tail, 38.0f, 62.0f);
		G.Link(Getter, Then, 38.0f, 62.0f);
		G.Link(Tail, Far, 38.0f, 38.0f, true);
		G.Link(Event, Far, 62.0f, 62.0f);
		return G;
	}

	/** Seeded ranks that send edges backwards and along one layer, as pulled data nodes can. */
	FTestGraph BackwardAndFlatEdges()
	{
		FTestGraph G;
		G.Name = "BackwardAndFlatEdges";
		const int32 A = G.Add(60.0f, 0, 0);
		const int32 B = G.Add(60.0f, 1, 0);
		const int32 C = G.Add(60.0f, 3, 0);
		const int32 D = G.Add(60.0f, 1, 1);
		G.Link(A, B, 38.0f, 38.0f, true);
		G.Link(B, C, 38.0f, 38.0f, true);
		G.Link(C, A, 38.0f, 62.0f);
		G.Link(B, D, 62.0f, 38.0f);
		return G;
	}

	/** Random layered DAG with every rank and order seeded; many edges skip layers. */
	FTestGraph RandomSeededDag(uint32 Seed)
	{
		FTestGraph G;
		G.Name = "RandomSeededDag";
		FTestRandom Random{Seed};
		TArray<int32> PerRank;
		PerRank.Init(0, 7);
		for (int32 V = 0; V < 40; ++V)
		{
			const int32 Rank = Random.Next(7);
			G.Add(float(40 + 24 * Random.Next(6)), Rank, PerRank[Rank]++);
		}
		for (int32 E = 0; E < 70; ++E)
		{
			const int32 A = Random.Next(40);
			const int32 B = Random.Next(40);
			if (G.Vertices[A].Rank < G.Vertices[B].Rank)
			{
				G.Link(A, B, float(38 + 24 * Random.Next(3)), float(38 + 24 * Random.Next(3)), Random.Next(3) == 0);
			}
		}
		return G;
	}

	/** A seeded random graph whose boxes are up to 400 wide, so many reach into the next layer. */
	FTestGraph RandomWideBoxes(uint32 Seed)
	{
		FTestGraph G = RandomSeededDag(Seed);
		G.Name = "RandomWideBoxes";
		FTestRandom Random{Seed + 1};
		for (FTestGraph::FVertex& V : G.Vertices)
		{
			V.Width = float(200 + 40 * Random.Next(6));
		}
		return G;
	}

	/** Random directed graph without seeds, cycles included. */
	FTestGraph RandomUnseeded(uint32 Seed, bool bAcyclic)
	{
		FTestGraph G;
		G.Name = bAcyclic ? "RandomUnseededDag" : "RandomUnseededCyclic";
		FTestRandom Random{Seed};
		for (int32 V = 0; V < 45; ++V)
		{
			G.Add(float(40 + 24 * Random.Next(5)));
		}
		for (int32 E = 0; E < 80; ++E)
		{
			int32 A = Random.Next(45);
			int32 B = Random.Next(45);
			if (A == B)
			{
				continue;
			}
			if (bAcyclic && A > B)
			{
				Swap(A, B);
			}
			G.Link(A, B, float(38 + 24 * Random.Next(3)), 38.0f, Random.Next(4) == 0);
		}
		return G;
	}

	TArray<FTestGraph> AllFixtures()
	{
		return {SpineOfMixedHeights(), EventWithBranch(), BackwardAndFlatEdges(), RandomSeededDag(7u), RandomSeededDag(99u),
			RandomUnseeded(3u, true), RandomUnseeded(5u, false), RandomUnseeded(11u, false), RandomWideBoxes(13u), RandomWideBoxes(21u)};
	}

	bool HasBoxWiderThanPitch(const FTestGraph& G)
	{
		return G.Vertices.ContainsByPredicate([](const FTestGraph::FVertex& V) { return V.Width > Pitch; });
	}

	/** A given vertex's layer: its seed, else read from X (fixtures without seeds have no box wider than the pitch). */
	int32 RankOf(const FTestGraph& G, const FTestResult& R, int32 V)
	{
		return G.Vertices[V].Rank != INDEX_NONE ? G.Vertices[V].Rank : int32(std::lround(R.Positions[V].X / Pitch));
	}

	bool IsDummy(const FTestResult& R, int32 V)
	{
		return V >= R.NumReal;
	}

	/** Checks everything the solver promises for any input. */
	void ExpectWellFormed(const FTestGraph& G, const FTestResult& R, bool bSeededOrdersKept = false)
	{
		SCOPED_TRACE(G.Name);
		ASSERT_EQ(R.Chains.Num(), G.Edges.Num());
		TArray<int32> DummyUse;
		DummyUse.Init(0, R.Positions.Num());
		for (int32 E = 0; E < G.Edges.Num(); ++E)
		{
			const FTestGraph::FEdge& Edge = G.Edges[E];
			const int32 Span = RankOf(G, R, Edge.To) - RankOf(G, R, Edge.From);
			ASSERT_EQ(R.Chains[E].Num(), FMath::Max(0, FMath::Abs(Span) - 1)) << "edge " << E;
			// Layers are at least a pitch apart, and a box wider than the pitch keeps the gap clear
			// right of it: the wire's dummies and far end all lie beyond that.
			const int32 Left = Span >= 0 ? Edge.From : Edge.To;
			const double LeftWidth = G.Vertices[Left].Width;
			const double FirstClearX = R.Positions[Left].X + (LeftWidth > Pitch ? LeftWidth + WideGap : Pitch);
			double PreviousX = R.Positions[Edge.From].X;
			for (int32 K = 0; K < R.Chains[E].Num(); ++K)
			{
				const int32 D = R.Chains[E][K];
				ASSERT_TRUE(IsDummy(R, D) && D < R.Positions.Num()) << "edge " << E;
				++DummyUse[D];
				const double X = R.Positions[D].X;
				EXPECT_GE(FMath::Abs(X - PreviousX), Pitch - 1e-6) << "edge " << E << " dummy " << K;
				EXPECT_TRUE(Span > 0 ? X > PreviousX : X < PreviousX) << "edge " << E << " dummy " << K;
				PreviousX = X;
				if (!HasBoxWiderThanPitch(G))
				{
					EXPECT_DOUBLE_EQ(X, R.Positions[Edge.From].X + Pitch * (K + 1) * (Span > 0 ? 1 : -1)) << "edge " << E << " dummy " << K;
				}
			}
			if (Span != 0)
			{
				EXPECT_GE(FMath::Abs(R.Positions[Edge.To].X - PreviousX), Pitch - 1e-6) << "edge " << E;
				EXPECT_GE(R.Positions[Span > 0 ? Edge.To : Edge.From].X, FirstClearX - 1e-6) << "edge " << E;
			}
		}
		for (int32 D = R.NumReal; D < R.Positions.Num(); ++D)
		{
			EXPECT_EQ(DummyUse[D], 1) << "dummy " << D;
		}
		// Stacking inside each layer: boxes keep the full gap, dummy lanes at least a quarter of it.
		TMap<int64, TArray<int32>> ByLayer;
		for (int32 V = 0; V < R.Positions.Num(); ++V)
		{
			ByLayer.FindOrAdd(std::llround(R.Positions[V].X)).Add(V);
		}
		for (TPair<int64, TArray<int32>>& Layer : ByLayer)
		{
			Layer.Value.Sort([&R](int32 A, int32 B) { return R.Positions[A].Y < R.Positions[B].Y || (R.Positions[A].Y == R.Positions[B].Y && A < B); });
			for (int32 I = 0; I + 1 < Layer.Value.Num(); ++I)
			{
				const int32 A = Layer.Value[I];
				const int32 B = Layer.Value[I + 1];
				const double HeightA = IsDummy(R, A) ? 0.0 : G.Vertices[A].Height;
				const double MinGap = (IsDummy(R, A) || IsDummy(R, B)) ? NodeGap / 4.0 : NodeGap;
				EXPECT_GE(R.Positions[B].Y - (R.Positions[A].Y + HeightA), MinGap - 1e-6) << "vertices " << A << " and " << B;
			}
			// Seeded orders of given vertices are kept inside the layer when asked for.
			int32 LastOrder = INT32_MIN;
			for (int32 V : Layer.Value)
			{
				if (bSeededOrdersKept && !IsDummy(R, V) && G.Vertices[V].Order != INDEX_NONE)
				{
					EXPECT_GT(G.Vertices[V].Order, LastOrder) << "vertex " << V;
					LastOrder = G.Vertices[V].Order;
				}
			}
		}
		// While every box fits in the pitch, a vertex's X is its layer times the pitch.
		for (int32 V = 0; V < G.Vertices.Num() && !HasBoxWiderThanPitch(G); ++V)
		{
			if (G.Vertices[V].Rank != INDEX_NONE)
			{
				EXPECT_DOUBLE_EQ(R.Positions[V].X, G.Vertices[V].Rank * Pitch) << "vertex " << V;
			}
		}
		// No two boxes overlap, wide boxes included.
		for (int32 A = 0; A < G.Vertices.Num(); ++A)
		{
			for (int32 B = A + 1; B < G.Vertices.Num(); ++B)
			{
				const FTestGraph::FVertex& VA = G.Vertices[A];
				const FTestGraph::FVertex& VB = G.Vertices[B];
				const bool bOverlap = R.Positions[A].X < R.Positions[B].X + VB.Width && R.Positions[B].X < R.Positions[A].X + VA.Width
					&& R.Positions[A].Y < R.Positions[B].Y + VB.Height && R.Positions[B].Y < R.Positions[A].Y + VA.Height;
				EXPECT_FALSE(bOverlap) << "vertices " << A << " and " << B;
			}
		}
	}
}

// ---------------------------------------------------------------------- general guarantees

TEST(LayeredLayout, EveryFixtureIsWellFormedAndRepeatable)
{
	FLayeredConfig Keep;
	Keep.bKeepSeededOrder = true;
	for (const FTestGraph& G : AllFixtures())
	{
		const FTestResult First = SolveGraph(G);
		ExpectWellFormed(G, First);
		EXPECT_TRUE(First == SolveGraph(G)) << G.Name;
		const FTestResult Kept = SolveGraph(G, Keep);
		ExpectWellFormed(G, Kept, true);
		EXPECT_TRUE(Kept == SolveGraph(G, Keep)) << G.Name;
	}
}

TEST(LayeredLayout, EmptyGraphAndUnknownIds)
{
	FLayeredLayout Layout;
	Layout.Solve();
	EXPECT_EQ(Layout.GetNumVertices(), 0);
	EXPECT_TRUE(Layout.GetEdgeChain(0).IsEmpty());
	EXPECT_EQ(Layout.GetPosition(3), TVector2<double>());

	// Bad ids and self-loops keep their edge numbers but take no part.
	const int32 A = Layout.AddVertex(100.0f, 60.0f);
	const int32 B = Layout.AddVertex(100.0f, 60.0f);
	EXPECT_EQ(Layout.AddEdge(A, 7, 0.0f, 0.0f, false), 0);
	EXPECT_EQ(Layout.AddEdge(A, A, 0.0f, 0.0f, false), 1);
	EXPECT_EQ(Layout.AddEdge(A, B, 30.0f, 30.0f, true), 2);
	Layout.Solve();
	EXPECT_EQ(Layout.GetNumVertices(), 2);
	EXPECT_EQ(Layout.GetPosition(A), TVector2<double>(0.0, 0.0));
	EXPECT_EQ(Layout.GetPosition(B), TVector2<double>(300.0, 0.0));
}

TEST(LayeredLayout, SingleVertexSitsOnItsSeededRank)
{
	FLayeredLayout Layout;
	const int32 V = Layout.AddVertex(220.0f, 74.0f);
	Layout.SetSeedRank(V, 3);
	Layout.SetSeedOrder(V, 0);
	Layout.Solve();
	EXPECT_EQ(Layout.GetPosition(V), TVector2<double>(900.0, 0.0));
}

TEST(LayeredLayout, VertexInputOrderDoesNotChangeTheLayout)
{
	// The editor adds vertices in name order; another order with the same seeds must give the same picture.
	const FTestGraph G = EventWithBranch();
	FTestGraph Shuffled = G;
	TArray<int32> NewId;
	const int32 Num = G.Vertices.Num();
	for (int32 V = 0; V < Num; ++V)
	{
		NewId.Add((V * 5 + 3) % Num);
	}
	for (int32 V = 0; V < Num; ++V)
	{
		Shuffled.Vertices[NewId[V]] = G.Vertices[V];
	}
	for (FTestGraph::FEdge& E : Shuffled.Edges)
	{
		E.From = NewId[E.From];
		E.To = NewId[E.To];
	}
	const FTestResult A = SolveGraph(G);
	const FTestResult B = SolveGraph(Shuffled);
	for (int32 V = 0; V < Num; ++V)
	{
		EXPECT_EQ(A.Positions[V], B.Positions[NewId[V]]) << "vertex " << V;
	}
	for (int32 E = 0; E < G.Edges.Num(); ++E)
	{
		ASSERT_EQ(A.Chains[E].Num(), B.Chains[E].Num());
		for (int32 K = 0; K < A.Chains[E].Num(); ++K)
		{
			EXPECT_EQ(A.Positions[A.Chains[E][K]], B.Positions[B.Chains[E][K]]);
		}
	}
}

// ---------------------------------------------------------------------- ranks, chains, cycles

TEST(LayeredLayout, UnseededEdgesPointRightWhenAcyclic)
{
	const FTestGraph G = RandomUnseeded(21u, true);
	const FTestResult R = SolveGraph(G);
	for (const FTestGraph::FEdge& E : G.Edges)
	{
		EXPECT_LT(R.Positions[E.From].X, R.Positions[E.To].X) << E.From << " -> " << E.To;
	}
}

TEST(LayeredLayout, CycleGetsDistinctLayersWithOneEdgeTurned)
{
	FTestGraph G;
	G.Name = "Cycle";
	for (int32 V = 0; V < 4; ++V)
	{
		G.Add();
	}
	G.Link(0, 1);
	G.Link(1, 2);
	G.Link(2, 3);
	G.Link(3, 1);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	TSet<int32> Ranks;
	int32 Backward = 0;
	for (const FTestGraph::FEdge& E : G.Edges)
	{
		Backward += R.Positions[E.To].X < R.Positions[E.From].X ? 1 : 0;
	}
	for (int32 V = 0; V < 4; ++V)
	{
		Ranks.Add(RankOf(G, R, V));
	}
	EXPECT_EQ(Ranks.Num(), 4);
	EXPECT_EQ(Backward, 1);
}

TEST(LayeredLayout, WireBackToAnEarlierLayerLeavesTheCycleLevel)
{
	// A state machine's loop: the forward transitions run level, and the wire back from the last
	// state to the first, drawn straight from pin to pin anyway, takes its lane out of their way.
	FTestGraph G;
	G.Name = "LoopBack";
	for (int32 Rank = 0; Rank < 4; ++Rank)
	{
		G.Add(60.0f, Rank, 0);
	}
	G.Link(0, 1, 38.0f, 38.0f);
	G.Link(1, 2, 38.0f, 38.0f);
	G.Link(2, 3, 38.0f, 38.0f);
	G.Link(3, 0, 38.0f, 38.0f);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	for (int32 V = 1; V < 4; ++V)
	{
		EXPECT_DOUBLE_EQ(R.Positions[V].Y, R.Positions[0].Y) << V;
	}
	EXPECT_EQ(R.Chains[3].Num(), 2);
}

TEST(LayeredLayout, LongEdgesRunThroughOneDummyPerLayerFromTheSourceSide)
{
	const FTestGraph G = BackwardAndFlatEdges();
	const FTestResult R = SolveGraph(G);
	// B (layer 1) -> C (layer 3): one dummy in layer 2. C -> A runs backwards: dummies in layers 2 then 1.
	ASSERT_EQ(R.Chains[1].Num(), 1);
	EXPECT_DOUBLE_EQ(R.Positions[R.Chains[1][0]].X, 600.0);
	ASSERT_EQ(R.Chains[2].Num(), 2);
	EXPECT_DOUBLE_EQ(R.Positions[R.Chains[2][0]].X, 600.0);
	EXPECT_DOUBLE_EQ(R.Positions[R.Chains[2][1]].X, 300.0);
	EXPECT_TRUE(R.Chains[0].IsEmpty());
	EXPECT_TRUE(R.Chains[3].IsEmpty()) << "an edge inside one layer has no chain";
}

TEST(LayeredLayout, DisconnectedPartsAreStackedWithoutOverlap)
{
	FTestGraph G;
	G.Name = "ThreeParts";
	const int32 A = G.Add(100.0f);
	const int32 B = G.Add(60.0f);
	const int32 Lone = G.Add(60.0f);
	const int32 C = G.Add(60.0f);
	const int32 D = G.Add(200.0f);
	G.Link(A, B);
	G.Link(C, D);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	struct FSpan
	{
		double Top;
		double Bottom;
	};
	auto SpanOf = [&](std::initializer_list<int32> Members)
	{
		FSpan S{1e9, -1e9};
		for (int32 V : Members)
		{
			S.Top = FMath::Min(S.Top, R.Positions[V].Y);
			S.Bottom = FMath::Max(S.Bottom, R.Positions[V].Y + G.Vertices[V].Height);
		}
		return S;
	};
	const FSpan First = SpanOf({A, B});
	const FSpan Second = SpanOf({Lone});
	const FSpan Third = SpanOf({C, D});
	EXPECT_DOUBLE_EQ(First.Top, 0.0);
	EXPECT_GE(Second.Top, First.Bottom + NodeGap);
	EXPECT_GE(Third.Top, Second.Bottom + NodeGap);
}

// ---------------------------------------------------------------------- orders and crossings

TEST(LayeredLayout, SeededOrderIsAStartUnlessKept)
{
	FTestGraph G;
	G.Name = "SeededTwist";
	const int32 A0 = G.Add(60.0f, 0, 0);
	const int32 A1 = G.Add(60.0f, 0, 1);
	const int32 B0 = G.Add(60.0f, 1, 0);
	const int32 B1 = G.Add(60.0f, 1, 1);
	G.Link(A0, B1);
	G.Link(A1, B0);

	FLayeredConfig Keep;
	Keep.bKeepSeededOrder = true;
	const FTestResult Kept = SolveGraph(G, Keep);
	EXPECT_LT(Kept.Positions[B0].Y, Kept.Positions[B1].Y);
	EXPECT_LT(Kept.Positions[A0].Y, Kept.Positions[A1].Y);
	EXPECT_EQ(CountCrossings(G, Kept), 1);

	EXPECT_EQ(CountCrossings(G, SolveGraph(G)), 0);
}

TEST(LayeredLayout, TargetsOfOneNodeFollowItsPinOrder)
{
	// The lower pin feeds the vertex added first; pin order, not id order, decides who is on top.
	FTestGraph G;
	G.Name = "PinOrder";
	const int32 Source = G.Add(84.0f);
	const int32 FromSecondPin = G.Add(60.0f);
	const int32 FromFirstPin = G.Add(60.0f);
	G.Link(Source, FromSecondPin, 62.0f, 38.0f, true);
	G.Link(Source, FromFirstPin, 38.0f, 38.0f, true);
	const FTestResult R = SolveGraph(G);
	EXPECT_LT(R.Positions[FromFirstPin].Y, R.Positions[FromSecondPin].Y);
}

TEST(LayeredLayout, ReachesTheKnownMinimumOfCrossings)
{
	struct FCase
	{
		const char* Name;
		int32 Left;
		int32 Right;
		TArray<TPair<int32, int32>> Links; // right-hand ids counted after the left ones
		int32 Minimum;
	};
	const TArray<FCase> Cases = {
		{"Twist", 2, 2, {{0, 3}, {1, 2}}, 0},
		{"ReversedPermutation", 4, 4, {{0, 7}, {1, 6}, {2, 5}, {3, 4}}, 0},
		{"K22", 2, 2, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}, 1},
		{"K33", 3, 3, {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}, 9},
		{"TwoStarsInterleaved", 2, 6, {{0, 2}, {1, 3}, {0, 4}, {1, 5}, {0, 6}, {1, 7}}, 0},
		{"ChainOfPairsShuffled", 5, 5, {{0, 8}, {1, 6}, {2, 9}, {3, 5}, {4, 7}, {0, 6}, {3, 8}}, 0},
	};
	for (const FCase& Case : Cases)
	{
		// Seeded in id order (a poor start): the parts share their two layers, so the count shows
		// what the reordering achieved.
		FTestGraph G;
		G.Name = Case.Name;
		for (int32 V = 0; V < Case.Left + Case.Right; ++V)
		{
			G.Add(60.0f, V < Case.Left ? 0 : 1, V < Case.Left ? V : V - Case.Left);
		}
		for (const TPair<int32, int32>& L : Case.Links)
		{
			G.Link(L.Key, L.Value);
		}
		EXPECT_EQ(CountCrossings(G, SolveGraph(G)), Case.Minimum) << Case.Name;
	}
}

TEST(LayeredLayout, LongEdgeLaneAvoidsNeedlessCrossings)
{
	// A -> D skips two layers beside a chain A -> B -> C -> D and a second chain below;
	// the lane threads between them without crossing anything.
	FTestGraph G;
	G.Name = "LaneBesideChains";
	const int32 A = G.Add(60.0f);
	const int32 B = G.Add(60.0f);
	const int32 C = G.Add(60.0f);
	const int32 D = G.Add(60.0f);
	const int32 E = G.Add(60.0f);
	const int32 F = G.Add(60.0f);
	const int32 H = G.Add(60.0f);
	G.Link(A, B);
	G.Link(B, C);
	G.Link(C, D);
	G.Link(A, D, 50.0f, 50.0f);
	G.Link(A, E, 55.0f, 30.0f);
	G.Link(E, F);
	G.Link(F, H);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	EXPECT_EQ(CountCrossings(G, R), 0);
}

// ---------------------------------------------------------------------- vertical placement

TEST(LayeredLayout, LinkedPortsLineUpAlongTheSpine)
{
	struct FCase
	{
		const char* Name;
		float FromPort;
		float ToPort;
	};
	const TArray<FCase> Cases = {{"FirstPins", 38.0f, 38.0f}, {"SecondToFirst", 62.0f, 38.0f}, {"FirstToThird", 38.0f, 86.0f}};
	for (const FCase& Case : Cases)
	{
		FTestGraph G = SpineOfMixedHeights();
		G.Edges[0].FromPort = Case.FromPort;
		G.Edges[0].ToPort = Case.ToPort;
		const FTestResult R = SolveGraph(G);
		for (const FTestGraph::FEdge& E : G.Edges)
		{
			EXPECT_DOUBLE_EQ(R.Positions[E.From].Y + E.FromPort, R.Positions[E.To].Y + E.ToPort) << Case.Name;
		}
	}
}

TEST(LayeredLayout, SpineStaysStraightWithDataNodesAndBranches)
{
	const FTestGraph G = EventWithBranch();
	const FTestResult R = SolveGraph(G);
	// Event -> Branch -> Then -> Tail -> Far is the main path: every link of it is level.
	const TArray<int32> SpineEdges = {0, 2, 4, 7};
	for (int32 E : SpineEdges)
	{
		const FTestGraph::FEdge& Edge = G.Edges[E];
		EXPECT_DOUBLE_EQ(R.Positions[Edge.From].Y + Edge.FromPort, R.Positions[Edge.To].Y + Edge.ToPort) << "edge " << E;
	}
	// A dummy lane never sits inside a node box of its layer.
	for (int32 D = R.NumReal; D < R.Positions.Num(); ++D)
	{
		for (int32 V = 0; V < R.NumReal; ++V)
		{
			if (R.Positions[V].X == R.Positions[D].X)
			{
				const bool bInside = R.Positions[D].Y > R.Positions[V].Y && R.Positions[D].Y < R.Positions[V].Y + G.Vertices[V].Height;
				EXPECT_FALSE(bInside) << "dummy " << D << " in vertex " << V;
			}
		}
	}
}

TEST(LayeredLayout, DataNodeBesideItsConsumerDoesNotBendTheWire)
{
	// A pure node alone in its layer, feeding the second pin of a spine node: the wire is level.
	FTestGraph G;
	G.Name = "PureFeedsSecondPin";
	const int32 Pure = G.Add(60.0f, 0, 0);
	const int32 Call = G.Add(108.0f, 1, 0);
	const int32 Next = G.Add(60.0f, 2, 0);
	G.Link(Pure, Call, 38.0f, 62.0f);
	G.Link(Call, Next, 38.0f, 38.0f, true);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	EXPECT_DOUBLE_EQ(R.Positions[Pure].Y + 38.0, R.Positions[Call].Y + 62.0);
	EXPECT_DOUBLE_EQ(R.Positions[Call].Y, R.Positions[Next].Y);
}

TEST(LayeredLayout, WideBoxWidensItsLayer)
{
	// A box wider than the pitch makes its layer as wide as the box plus the gap, so the next
	// layer starts clear of it and its wires can stay level; the layers before keep the pitch.
	FTestGraph G;
	G.Name = "WideBoxes";
	const int32 Wide = G.Add(120.0f, 0, 0);
	const int32 Other = G.Add(60.0f, 0, 1);
	const int32 Next = G.Add(60.0f, 1, 0);
	const int32 Beside = G.Add(60.0f, 1, 1);
	const int32 Widest = G.Add(80.0f, 1, 2);
	const int32 Last = G.Add(60.0f, 2, 0);
	G.Vertices[Wide].Width = 320.0f;
	G.Vertices[Widest].Width = 400.0f;
	G.Link(Wide, Next, 38.0f, 38.0f, true);
	G.Link(Other, Beside, 38.0f, 38.0f);
	G.Link(Other, Widest, 62.0f, 38.0f);
	G.Link(Widest, Last, 38.0f, 38.0f, true);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	EXPECT_EQ(R.Positions.Num(), G.Vertices.Num());
	EXPECT_DOUBLE_EQ(R.Positions[Next].X, 320.0 + WideGap);
	// Widest's part (Other, Beside, Widest, Last) is not linked to Wide's and has its own layers.
	EXPECT_DOUBLE_EQ(R.Positions[Widest].X, Pitch);
	EXPECT_DOUBLE_EQ(R.Positions[Last].X, Pitch + 400.0 + WideGap);

	// A chain through one wide box, as in a state's pose graph: both wires run level.
	FTestGraph Chain;
	Chain.Name = "ChainThroughAWideBox";
	const int32 Source = Chain.Add(60.0f, 0, 0);
	const int32 Middle = Chain.Add(84.0f, 1, 0);
	const int32 Result = Chain.Add(60.0f, 2, 0);
	Chain.Vertices[Source].Width = 220.0f;
	Chain.Vertices[Middle].Width = 320.0f;
	Chain.Vertices[Result].Width = 248.0f;
	Chain.Link(Source, Middle, 38.0f, 38.0f);
	Chain.Link(Middle, Result, 38.0f, 38.0f);
	const FTestResult C = SolveGraph(Chain);
	ExpectWellFormed(Chain, C);
	EXPECT_DOUBLE_EQ(C.Positions[Middle].X, Pitch);
	EXPECT_DOUBLE_EQ(C.Positions[Result].X, Pitch + 320.0 + WideGap);
	EXPECT_DOUBLE_EQ(C.Positions[Source].Y, C.Positions[Middle].Y);
	EXPECT_DOUBLE_EQ(C.Positions[Middle].Y, C.Positions[Result].Y);
}

TEST(LayeredLayout, FeedersOfDifferentWidthsDoNotCrossBeforeThePinsAndStayShort)
{
	// A wide feeder's wire starts further right than a narrow one's, so stacked feeders of a tall
	// node can cross just before its pins when drawn straight; the placement keeps them apart.
	// With the event's exec wire level, the two feeders stacked below the event reach far up to
	// the call (457 in all); the call leaves the level exec wire for its middle feeder's row.
	FTestGraph G;
	G.Name = "FeedersOfDifferentWidths";
	const int32 Event = G.Add(108.0f, 0, 0);
	const int32 Wide = G.Add(60.0f, 0, 1);
	const int32 Narrow = G.Add(60.0f, 0, 2);
	const int32 Call = G.Add(156.0f, 1, 0);
	G.Vertices[Event].Width = 250.0f;
	G.Vertices[Wide].Width = 272.0f;
	G.Vertices[Narrow].Width = 220.0f;
	G.Vertices[Call].Width = 224.0f;
	G.Link(Event, Call, 62.0f, 38.0f, true);
	G.Link(Wide, Call, 38.0f, 86.0f);
	G.Link(Narrow, Call, 38.0f, 110.0f);
	const FTestResult R = SolveGraph(G);
	ExpectWellFormed(G, R);
	EXPECT_EQ(CountStraightCrossings(G, R), 0);
	EXPECT_DOUBLE_EQ(R.Positions[Wide].Y + 38.0, R.Positions[Call].Y + 86.0);
	// elkjs's layered layout of this graph, wires measured the same way: 366.
	EXPECT_LE(StraightLength(G, R), 366.0);
}
