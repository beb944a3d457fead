#include "LayeredLayout.h"

#include <cmath>

namespace
{
	constexpr double HugeDistance = 1.0e300;
	/** Alignment priority of spine segments; lanes have 0 to 2 (more for fewer dummy ends). */
	constexpr int32 SpinePriority = 3;
	/** Pull and alignment priority of the lane of a wire that runs back to an earlier layer. */
	constexpr double BackWireWeight = 0.0625;
	constexpr int32 BackWirePriority = -1;
	/** Shuffled layer orders tried as further starts of the crossing reduction, and their fixed seed. */
	constexpr int32 ShuffledStarts = 4;
	constexpr uint32 ShuffleSeed = 12345u;
	/** Vertex count that one part's further starts may add up to (a part of 500 vertices gets six). */
	constexpr int32 ExtraStartsWork = 3000;
	/** Vertex pairs that the sifting of one part may compare in all. */
	constexpr int64 MaxSiftingWork = 4000000;
	/** Placements spent per part on moving the ends of long wires for straight-wire crossings,
	    and the vertex count above which fewer are spent (each placement costs the whole part). */
	constexpr int32 MaxStraightWireTries = 48;
	constexpr int32 StraightWireTriesFullSize = 256;
	/** How far the last polish may slide a block, and the vertex-and-edge work it may spend per part. */
	constexpr double MaxNudge = 400.0;
	constexpr int64 MaxNudgeWork = 2000000;

	struct FInVertex
	{
		float Width = 0.0f;
		float Height = 0.0f;
		int32 SeedRank = 0;
		int32 SeedOrder = 0;
		bool bHasRank = false;
		bool bHasOrder = false;
	};

	struct FInEdge
	{
		int32 From = INDEX_NONE;
		int32 To = INDEX_NONE;
		float FromPortY = 0.0f;
		float ToPortY = 0.0f;
		bool bSpine = false;
	};

	/** One edge inside a component, in local vertex ids. */
	struct FLocalEdge
	{
		int32 Id = INDEX_NONE;
		int32 From = INDEX_NONE;
		int32 To = INDEX_NONE;
		double FromPort = 0.0;
		double ToPort = 0.0;
		bool bSpine = false;
	};

	/** The piece of an edge between layer r (Left) and layer r + 1 (Right). */
	struct FSegment
	{
		int32 Left = INDEX_NONE;
		int32 Right = INDEX_NONE;
		double LeftPort = 0.0;
		double RightPort = 0.0;
		int32 LeftSlot = 0;
		int32 RightSlot = 0;
		double Weight = 1.0;
		int32 Priority = 0;
		int32 Edge = INDEX_NONE;
	};

	/** Target value with weight, for weighted medians. */
	struct FWeightedValue
	{
		double Value = 0.0;
		double Weight = 0.0;
	};

	/** Weighted median; an even split takes the midpoint so that balanced pulls stay centred. */
	double WeightedMedian(TArray<FWeightedValue>& Values)
	{
		Values.Sort([](const FWeightedValue& A, const FWeightedValue& B)
		{
			return A.Value < B.Value || (A.Value == B.Value && A.Weight < B.Weight);
		});
		double Total = 0.0;
		for (const FWeightedValue& V : Values)
		{
			Total += V.Weight;
		}
		double Sum = 0.0;
		for (int32 Index = 0; Index < Values.Num(); ++Index)
		{
			Sum += Values[Index].Weight;
			if (Sum * 2.0 > Total)
			{
				return Values[Index].Value;
			}
			if (Sum * 2.0 == Total && Index + 1 < Values.Num())
			{
				return (Values[Index].Value + Values[Index + 1].Value) * 0.5;
			}
		}
		return Values.Num() > 0 ? Values.Last().Value : 0.0;
	}

	/** Lays out one connected component; local vertex ids 0..NumReal-1 are the given vertices in id order. */
	class FComponentSolver
	{
	public:
		FComponentSolver(const FLayeredConfig& InConfig, const TArray<FInVertex>& InVertices, const TArray<int32>& InGlobal,
			TArray<FLocalEdge>&& InEdges)
			: Config(InConfig)
			, AllVertices(InVertices)
			, Global(InGlobal)
			, Edges(MoveTemp(InEdges))
			, NumReal(InGlobal.Num())
		{
		}

		void Run()
		{
			ComputeRanks();
			BuildSegments();
			MeasureColumns();
			OrderLayers();
			PlaceVertices();
			MeasureWireEnds();
			RefineForStraightWires();
			NudgeBlocksForStraightWires();
			SlopeBlockEndsForShorterWires();
		}

		int32 NumVertices() const { return Rank.Num(); }
		int32 GetRank(int32 V) const { return Rank[V]; }
		double GetX(int32 V) const { return ColumnX[Rank[V] - MinRank]; }
		double GetY(int32 V) const { return Y[V]; }
		double GetHeight(int32 V) const { return Height[V]; }
		const TArray<int32>& GetChain(int32 LocalEdge) const { return Chains[LocalEdge]; }
		const TArray<FLocalEdge>& GetEdges() const { return Edges; }

	private:
		const FLayeredConfig& Config;
		const TArray<FInVertex>& AllVertices;
		const TArray<int32>& Global;
		TArray<FLocalEdge> Edges;
		int32 NumReal = 0;

		TArray<int32> Rank;
		TArray<double> Height;
		TArray<bool> bDummy;
		TArray<TArray<int32>> Chains;
		TArray<FSegment> Segments;
		TArray<TArray<int32>> LeftSegs;  // segments whose Right end is the vertex
		TArray<TArray<int32>> RightSegs; // segments whose Left end is the vertex
		TArray<int32> NumLeftSlots;
		TArray<int32> NumRightSlots;
		TArray<TArray<int32>> Layers;
		TArray<TArray<int32>> GapSegs; // segments between layer L and L + 1
		TArray<int32> Order;
		TArray<bool> bFixed;
		TArray<double> Y;
		int32 MinRank = 0;
		TArray<double> ColumnX; // left edge of each layer, from MinRank on
		// Wire ends in X and the wires sorted by their left end, for the straight-wire count.
		TArray<double> WireX0;
		TArray<double> WireX1;
		TArray<int32> WiresByLeftEnd;

		const FInVertex& In(int32 Local) const { return AllVertices[Global[Local]]; }

		static double EdgeWeight(const FLocalEdge& E) { return E.bSpine ? 8.0 : 1.0; }

		// ---------------------------------------------------------------- ranks

		/** A rank edge: the neighbour across it and its weight, after cycles are broken. */
		struct FRankLink
		{
			int32 Other;
			double Weight;
		};

		/** The edges as an acyclic graph: neighbours on both sides and a topological order. */
		struct FRankGraph
		{
			TArray<int32> Topo;
			TArray<TArray<FRankLink>> Preds;
			TArray<TArray<FRankLink>> Succs;
		};

		void ComputeRanks()
		{
			Rank.Init(0, NumReal);
			bool bAllSeeded = true;
			bool bAnySeeded = false;
			for (int32 V = 0; V < NumReal; ++V)
			{
				bAllSeeded &= In(V).bHasRank;
				bAnySeeded |= In(V).bHasRank;
			}
			if (bAllSeeded)
			{
				for (int32 V = 0; V < NumReal; ++V)
				{
					Rank[V] = In(V).SeedRank;
				}
				return;
			}
			TArray<bool> bReversed;
			FRankGraph Graph;
			Graph.Topo = BreakCycles(bReversed);
			LinkRankNeighbours(bReversed, Graph);
			RankByLongestPaths(Graph, bAnySeeded);
			ShortenEdges(Graph);
			if (!bAnySeeded)
			{
				int32 Lowest = INT32_MAX;
				for (int32 R : Rank)
				{
					Lowest = FMath::Min(Lowest, R);
				}
				for (int32& R : Rank)
				{
					R -= Lowest;
				}
			}
		}

		/**
		 * Orients the edges acyclically: a depth-first search, from the sources first, marks the
		 * edges that close a cycle as reversed. Returns the vertices in topological order.
		 */
		TArray<int32> BreakCycles(TArray<bool>& bReversed) const
		{
			TArray<TArray<int32>> Out;
			Out.SetNum(NumReal);
			TArray<int32> InDegree;
			InDegree.Init(0, NumReal);
			for (int32 E = 0; E < Edges.Num(); ++E)
			{
				Out[Edges[E].From].Add(E);
				++InDegree[Edges[E].To];
			}
			TArray<int32> Starts;
			for (int32 Pass = 0; Pass < 2; ++Pass)
			{
				for (int32 V = 0; V < NumReal; ++V)
				{
					if ((InDegree[V] == 0) == (Pass == 0))
					{
						Starts.Add(V);
					}
				}
			}
			TArray<uint8> State; // 0 unseen, 1 on the search path, 2 done
			State.Init(0, NumReal);
			bReversed.Init(false, Edges.Num());
			TArray<int32> PostOrder;
			PostOrder.Reserve(NumReal);
			TArray<TPair<int32, int32>> Stack;
			for (int32 Start : Starts)
			{
				if (State[Start] != 0)
				{
					continue;
				}
				State[Start] = 1;
				Stack.Add(TPair<int32, int32>(Start, 0));
				while (Stack.Num() > 0)
				{
					TPair<int32, int32>& Top = Stack.Last();
					const int32 V = Top.Key;
					if (Top.Value < Out[V].Num())
					{
						const int32 E = Out[V][Top.Value++];
						const int32 W = Edges[E].To;
						if (State[W] == 1)
						{
							bReversed[E] = true;
						}
						else if (State[W] == 0)
						{
							State[W] = 1;
							Stack.Add(TPair<int32, int32>(W, 0));
						}
					}
					else
					{
						State[V] = 2;
						PostOrder.Add(V);
						Stack.Pop();
					}
				}
			}
			TArray<int32> Topo;
			Topo.Reserve(NumReal);
			for (int32 Index = PostOrder.Num() - 1; Index >= 0; --Index)
			{
				Topo.Add(PostOrder[Index]);
			}
			return Topo;
		}

		void LinkRankNeighbours(const TArray<bool>& bReversed, FRankGraph& Graph) const
		{
			Graph.Preds.SetNum(NumReal);
			Graph.Succs.SetNum(NumReal);
			for (int32 E = 0; E < Edges.Num(); ++E)
			{
				const int32 A = bReversed[E] ? Edges[E].To : Edges[E].From;
				const int32 B = bReversed[E] ? Edges[E].From : Edges[E].To;
				Graph.Succs[A].Add(FRankLink{B, EdgeWeight(Edges[E])});
				Graph.Preds[B].Add(FRankLink{A, EdgeWeight(Edges[E])});
			}
		}

		/**
		 * Longest path from the known vertices (from the sources when nothing is seeded), then
		 * backwards for vertices that only lead into known ones, until every vertex has a rank.
		 */
		void RankByLongestPaths(const FRankGraph& Graph, bool bAnySeeded)
		{
			TArray<bool> bKnown;
			bKnown.Init(false, NumReal);
			for (int32 V = 0; V < NumReal; ++V)
			{
				if (In(V).bHasRank)
				{
					Rank[V] = In(V).SeedRank;
					bKnown[V] = true;
				}
			}
			for (int32 Round = 0; Round < 4; ++Round)
			{
				RankAfterKnownPredecessors(Graph, bAnySeeded, bKnown);
				if (RankBeforeKnownSuccessors(Graph, bKnown))
				{
					break;
				}
			}
		}

		void RankAfterKnownPredecessors(const FRankGraph& Graph, bool bAnySeeded, TArray<bool>& bKnown)
		{
			for (int32 V : Graph.Topo)
			{
				if (In(V).bHasRank)
				{
					continue;
				}
				bool bAny = false;
				int32 Best = 0;
				for (const FRankLink& P : Graph.Preds[V])
				{
					if (bKnown[P.Other])
					{
						Best = bAny ? FMath::Max(Best, Rank[P.Other] + 1) : Rank[P.Other] + 1;
						bAny = true;
					}
				}
				if (bAny)
				{
					Rank[V] = Best;
					bKnown[V] = true;
				}
				else if (!bAnySeeded && Graph.Preds[V].Num() == 0)
				{
					Rank[V] = 0;
					bKnown[V] = true;
				}
			}
		}

		/** Returns whether every vertex has a rank afterwards. */
		bool RankBeforeKnownSuccessors(const FRankGraph& Graph, TArray<bool>& bKnown)
		{
			bool bAllKnown = true;
			for (int32 Index = Graph.Topo.Num() - 1; Index >= 0; --Index)
			{
				const int32 V = Graph.Topo[Index];
				if (bKnown[V])
				{
					continue;
				}
				bool bAny = false;
				int32 Best = 0;
				for (const FRankLink& S : Graph.Succs[V])
				{
					if (bKnown[S.Other])
					{
						Best = bAny ? FMath::Min(Best, Rank[S.Other] - 1) : Rank[S.Other] - 1;
						bAny = true;
					}
				}
				if (bAny)
				{
					Rank[V] = Best;
					bKnown[V] = true;
				}
				bAllKnown &= bKnown[V];
			}
			return bAllKnown;
		}

		/**
		 * Moves each free vertex to the weighted median of its neighbours' wishes inside the window
		 * its edges allow (sources end up next to their nearest consumer); backwards, then forwards.
		 */
		void ShortenEdges(const FRankGraph& Graph)
		{
			TArray<FWeightedValue> Wishes;
			for (int32 Round = 0; Round < 2; ++Round)
			{
				for (int32 Step = 0; Step < Graph.Topo.Num(); ++Step)
				{
					const int32 V = Round == 0 ? Graph.Topo[Graph.Topo.Num() - 1 - Step] : Graph.Topo[Step];
					if (In(V).bHasRank)
					{
						continue;
					}
					int32 Low = INT32_MIN;
					int32 High = INT32_MAX;
					Wishes.Reset();
					for (const FRankLink& P : Graph.Preds[V])
					{
						Low = FMath::Max(Low, Rank[P.Other] + 1);
						Wishes.Add(FWeightedValue{double(Rank[P.Other] + 1), P.Weight});
					}
					for (const FRankLink& S : Graph.Succs[V])
					{
						High = FMath::Min(High, Rank[S.Other] - 1);
						Wishes.Add(FWeightedValue{double(Rank[S.Other] - 1), S.Weight});
					}
					if (Wishes.Num() == 0 || Low > High)
					{
						continue;
					}
					const int32 Wanted = int32(std::floor(WeightedMedian(Wishes)));
					Rank[V] = FMath::Clamp(Wanted, Low, High);
				}
			}
		}

		// ---------------------------------------------------------------- dummies and segments

		int32 NewVertex(int32 InRank, double InHeight, bool bIsDummy)
		{
			const int32 Id = Rank.Add(InRank);
			Height.Add(InHeight);
			bDummy.Add(bIsDummy);
			LeftSegs.AddDefaulted();
			RightSegs.AddDefaulted();
			return Id;
		}

		void AddSegment(int32 A, double PortA, int32 B, double PortB, int32 LocalEdge)
		{
			FSegment S;
			const bool bForward = Rank[A] < Rank[B];
			S.Left = bForward ? A : B;
			S.Right = bForward ? B : A;
			S.LeftPort = bForward ? PortA : PortB;
			S.RightPort = bForward ? PortB : PortA;
			S.Edge = LocalEdge;
			const FLocalEdge& E = Edges[LocalEdge];
			const bool bLong = Chains[LocalEdge].Num() > 0;
			S.Weight = EdgeWeight(E) * (bLong ? 2.0 : 1.0);
			const int32 DummyEnds = (bDummy[S.Left] ? 1 : 0) + (bDummy[S.Right] ? 1 : 0);
			S.Priority = E.bSpine ? SpinePriority : (DummyEnds == 2 ? 2 : DummyEnds);
			if (Rank[E.To] < Rank[E.From])
			{
				// A wire back to an earlier layer (it closes a cycle) is drawn straight from its
				// source's right side to its target's left side, nowhere near its lane: the lane
				// keeps its place in the layers but barely pulls, and runs straight only where
				// no other wire wants to.
				S.Weight = BackWireWeight;
				S.Priority = BackWirePriority;
			}
			const int32 Id = Segments.Add(S);
			RightSegs[S.Left].Add(Id);
			LeftSegs[S.Right].Add(Id);
		}

		/** Numbers the distinct port heights on one side of a vertex, top to bottom. */
		void NumberSlots(int32 V, bool bLeftSide)
		{
			const TArray<int32>& Segs = bLeftSide ? LeftSegs[V] : RightSegs[V];
			TArray<double> Ports;
			for (int32 S : Segs)
			{
				Ports.AddUnique(bLeftSide ? Segments[S].RightPort : Segments[S].LeftPort);
			}
			Ports.Sort();
			for (int32 S : Segs)
			{
				if (bLeftSide)
				{
					Segments[S].RightSlot = Ports.Find(Segments[S].RightPort);
				}
				else
				{
					Segments[S].LeftSlot = Ports.Find(Segments[S].LeftPort);
				}
			}
			(bLeftSide ? NumLeftSlots : NumRightSlots)[V] = FMath::Max(1, Ports.Num());
		}

		void BuildSegments()
		{
			Height.Reset();
			bDummy.Reset();
			LeftSegs.SetNum(NumReal);
			RightSegs.SetNum(NumReal);
			for (int32 V = 0; V < NumReal; ++V)
			{
				Height.Add(FMath::Max(0.0, double(In(V).Height)));
				bDummy.Add(false);
			}
			Chains.SetNum(Edges.Num());
			for (int32 E = 0; E < Edges.Num(); ++E)
			{
				const FLocalEdge& Edge = Edges[E];
				const int32 From = Edge.From;
				const int32 To = Edge.To;
				const int32 Span = Rank[To] - Rank[From];
				if (Span == 0)
				{
					continue;
				}
				const int32 Step = Span > 0 ? 1 : -1;
				for (int32 R = Rank[From] + Step; R != Rank[To]; R += Step)
				{
					Chains[E].Add(NewVertex(R, 0.0, true));
				}
				int32 Prev = From;
				double PrevPort = Edge.FromPort;
				for (int32 D : Chains[E])
				{
					AddSegment(Prev, PrevPort, D, 0.0, E);
					Prev = D;
					PrevPort = 0.0;
				}
				AddSegment(Prev, PrevPort, To, Edge.ToPort, E);
			}
			const int32 Num = Rank.Num();
			NumLeftSlots.Init(1, Num);
			NumRightSlots.Init(1, Num);
			for (int32 V = 0; V < Num; ++V)
			{
				NumberSlots(V, true);
				NumberSlots(V, false);
			}

			MinRank = INT32_MAX;
			int32 MaxRank = INT32_MIN;
			for (int32 R : Rank)
			{
				MinRank = FMath::Min(MinRank, R);
				MaxRank = FMath::Max(MaxRank, R);
			}
			Layers.SetNum(Num > 0 ? MaxRank - MinRank + 1 : 0);
			GapSegs.SetNum(FMath::Max(0, Layers.Num() - 1));
			for (int32 S = 0; S < Segments.Num(); ++S)
			{
				GapSegs[Rank[Segments[S].Left] - MinRank].Add(S);
			}
		}

		/**
		 * Where each layer starts. A layer keeps the configured pitch while its boxes fit in it;
		 * a box wider than the pitch widens its layer to the box plus the layer gap, so the next
		 * layer starts clear of it instead of stacking its vertices around the box.
		 */
		void MeasureColumns()
		{
			TArray<double> Widest;
			Widest.Init(0.0, Layers.Num());
			for (int32 V = 0; V < NumReal; ++V)
			{
				double& Width = Widest[Rank[V] - MinRank];
				Width = FMath::Max(Width, double(In(V).Width));
			}
			const double Pitch = double(Config.LayerSpacing);
			ColumnX.SetNumUninitialized(Layers.Num());
			double X = MinRank * Pitch;
			for (int32 L = 0; L < Layers.Num(); ++L)
			{
				ColumnX[L] = X;
				X += Widest[L] > Pitch ? Widest[L] + double(Config.LayerGap) : Pitch;
			}
		}

		// ---------------------------------------------------------------- crossing reduction

		/** Position of a segment end on the far side, in the far layer's order units. */
		double FarLeftPos(const FSegment& S) const
		{
			return Order[S.Left] + (S.LeftSlot + 1.0) / (NumRightSlots[S.Left] + 1.0);
		}
		double FarRightPos(const FSegment& S) const
		{
			return Order[S.Right] + (S.RightSlot + 1.0) / (NumLeftSlots[S.Right] + 1.0);
		}

		void RenumberLayer(int32 L)
		{
			for (int32 Index = 0; Index < Layers[L].Num(); ++Index)
			{
				Order[Layers[L][Index]] = Index;
			}
		}

		int64 CountGapCrossings(int32 Gap, TArray<int64>& Keys, TArray<int32>& Tree) const
		{
			const TArray<int32>& Segs = GapSegs[Gap];
			if (Segs.Num() < 2)
			{
				return 0;
			}
			// Slot numbers along each of the two layers, ports included, so that wires leaving
			// one port in pin order are told apart.
			int32 LeftTotal = 0;
			TArray<int32> LeftBase;
			TArray<int32> RightBase;
			LeftBase.SetNumZeroed(Layers[Gap].Num());
			RightBase.SetNumZeroed(Layers[Gap + 1].Num());
			for (int32 Index = 0; Index < Layers[Gap].Num(); ++Index)
			{
				LeftBase[Index] = LeftTotal;
				LeftTotal += NumRightSlots[Layers[Gap][Index]];
			}
			int32 RightTotal = 0;
			for (int32 Index = 0; Index < Layers[Gap + 1].Num(); ++Index)
			{
				RightBase[Index] = RightTotal;
				RightTotal += NumLeftSlots[Layers[Gap + 1][Index]];
			}
			Keys.Reset();
			for (int32 S : Segs)
			{
				const FSegment& Seg = Segments[S];
				const int64 A = LeftBase[Order[Seg.Left]] + Seg.LeftSlot;
				const int64 B = RightBase[Order[Seg.Right]] + Seg.RightSlot;
				Keys.Add(A * (int64(RightTotal) + 1) + B);
			}
			Keys.Sort();
			Tree.Reset();
			Tree.SetNumZeroed(RightTotal + 1);
			int64 Crossings = 0;
			int32 Seen = 0;
			for (int64 Key : Keys)
			{
				const int32 B = int32(Key % (int64(RightTotal) + 1));
				// Count earlier segments that end strictly below B.
				int32 NotAbove = 0;
				for (int32 I = B + 1; I > 0; I -= I & (-I))
				{
					NotAbove += Tree[I];
				}
				Crossings += Seen - NotAbove;
				for (int32 I = B + 1; I <= RightTotal; I += I & (-I))
				{
					++Tree[I];
				}
				++Seen;
			}
			return Crossings;
		}

		int64 CountAllCrossings() const
		{
			TArray<int64> Keys;
			TArray<int32> Tree;
			int64 Total = 0;
			for (int32 Gap = 0; Gap < GapSegs.Num(); ++Gap)
			{
				Total += CountGapCrossings(Gap, Keys, Tree);
			}
			return Total;
		}

		void InitialOrder()
		{
			bFixed.Init(false, Rank.Num());
			Order.Init(0, Rank.Num());
			for (TArray<int32>& Layer : Layers)
			{
				Layer.Reset();
			}
			for (int32 V = 0; V < Rank.Num(); ++V)
			{
				Layers[Rank[V] - MinRank].Add(V);
				bFixed[V] = V < NumReal && In(V).bHasOrder;
			}
			for (int32 L = 0; L < Layers.Num(); ++L)
			{
				// Seeded vertices first in their seeded order; the rest keep id order until the first sweep.
				Layers[L].Sort([this](int32 A, int32 B)
				{
					const bool bSeedA = A < NumReal && In(A).bHasOrder;
					const bool bSeedB = B < NumReal && In(B).bHasOrder;
					if (bSeedA != bSeedB)
					{
						return bSeedA;
					}
					if (bSeedA && In(A).SeedOrder != In(B).SeedOrder)
					{
						return In(A).SeedOrder < In(B).SeedOrder;
					}
					return A < B;
				});
				RenumberLayer(L);
			}
		}

		/** Re-sorts one layer by the barycentres (or medians) of its neighbours in the layer before (bFromLeft) or after. */
		void SweepLayer(int32 L, bool bFromLeft, bool bMedian)
		{
			TArray<int32>& Layer = Layers[L];
			TArray<double> Far;
			struct FKeyed
			{
				int32 Vertex;
				double Key;
			};
			TArray<FKeyed> Free;
			TArray<FKeyed> Fixed;
			TArray<int32> Loose; // free vertices without neighbours on that side keep their index
			for (int32 V : Layer)
			{
				const TArray<int32>& Segs = bFromLeft ? LeftSegs[V] : RightSegs[V];
				double Key = -HugeDistance;
				if (Segs.Num() > 0)
				{
					Far.Reset();
					double Sum = 0.0;
					for (int32 S : Segs)
					{
						Far.Add(bFromLeft ? FarLeftPos(Segments[S]) : FarRightPos(Segments[S]));
						Sum += Far.Last();
					}
					Key = Sum / Segs.Num();
					if (bMedian)
					{
						Far.Sort();
						const int32 Mid = Far.Num() / 2;
						Key = Far.Num() % 2 == 1 ? Far[Mid] : (Far[Mid - 1] + Far[Mid]) * 0.5;
					}
				}
				if (bFixed[V])
				{
					Fixed.Add(FKeyed{V, Key});
				}
				else if (Segs.Num() > 0)
				{
					Free.Add(FKeyed{V, Key});
				}
				else
				{
					Loose.Add(V);
				}
			}
			Free.Sort([this](const FKeyed& A, const FKeyed& B)
			{
				return A.Key < B.Key || (A.Key == B.Key && Order[A.Vertex] < Order[B.Vertex]);
			});
			TArray<int32> Result;
			Result.Reserve(Layer.Num());
			int32 I = 0;
			int32 J = 0;
			while (I < Fixed.Num() || J < Free.Num())
			{
				if (J < Free.Num() && (I >= Fixed.Num() || Free[J].Key < Fixed[I].Key))
				{
					Result.Add(Free[J++].Vertex);
				}
				else
				{
					Result.Add(Fixed[I++].Vertex);
				}
			}
			for (int32 V : Loose)
			{
				Result.Insert(V, FMath::Min(Order[V], Result.Num()));
			}
			Layer = MoveTemp(Result);
			RenumberLayer(L);
		}

		/** Crossings among the wires of A and B when A sits directly above B. */
		int64 PairCrossings(int32 A, int32 B) const
		{
			int64 Count = 0;
			for (int32 SA : LeftSegs[A])
			{
				const double PA = FarLeftPos(Segments[SA]);
				for (int32 SB : LeftSegs[B])
				{
					Count += PA > FarLeftPos(Segments[SB]) ? 1 : 0;
				}
			}
			for (int32 SA : RightSegs[A])
			{
				const double PA = FarRightPos(Segments[SA]);
				for (int32 SB : RightSegs[B])
				{
					Count += PA > FarRightPos(Segments[SB]) ? 1 : 0;
				}
			}
			return Count;
		}

		void TransposeLayer(int32 L, bool bAcceptTies)
		{
			TArray<int32>& Layer = Layers[L];
			for (int32 Round = 0; Round < 8; ++Round)
			{
				bool bImproved = false;
				for (int32 Index = 0; Index + 1 < Layer.Num(); ++Index)
				{
					const int32 A = Layer[Index];
					const int32 B = Layer[Index + 1];
					if (bFixed[A] && bFixed[B])
					{
						continue;
					}
					const int64 Now = PairCrossings(A, B);
					const int64 Swapped = PairCrossings(B, A);
					// Swapping on a tie (once per round) lets a tangle slide out of a flat local minimum.
					if (Swapped < Now || (bAcceptTies && Round == 0 && Swapped == Now && Now > 0))
					{
						Layer[Index] = B;
						Layer[Index + 1] = A;
						Order[A] = Index + 1;
						Order[B] = Index;
						bImproved |= Swapped < Now;
					}
				}
				if (!bImproved)
				{
					break;
				}
			}
		}

		/**
		 * Moves every vertex of layer L, one at a time, to the place in its layer where its wires
		 * cross the fewest others (ties keep the vertex where it is). Returns whether anything moved.
		 */
		bool SiftLayer(int32 L)
		{
			TArray<int32>& Layer = Layers[L];
			if (Layer.Num() < 2)
			{
				return false;
			}
			bool bMoved = false;
			TArray<int32> Candidates = Layer;
			for (int32 V : Candidates)
			{
				// Only free vertices move; fixed ones keep their order among themselves.
				if (bFixed[V])
				{
					continue;
				}
				const int32 From = Order[V];
				Layer.RemoveAt(From);
				// Cost of V above everything, then walk it down one place at a time.
				int64 Cost = 0;
				for (int32 U : Layer)
				{
					Cost += PairCrossings(V, U);
				}
				int64 BestCost = Cost;
				int32 BestPlace = 0;
				int64 CostAtFrom = From == 0 ? Cost : -1;
				for (int32 Index = 0; Index < Layer.Num(); ++Index)
				{
					const int32 U = Layer[Index];
					Cost += PairCrossings(U, V) - PairCrossings(V, U);
					if (Index + 1 == From)
					{
						CostAtFrom = Cost;
					}
					if (Cost < BestCost)
					{
						BestCost = Cost;
						BestPlace = Index + 1;
					}
				}
				const int32 Place = BestCost < CostAtFrom ? BestPlace : From;
				Layer.Insert(V, Place);
				bMoved |= Place != From;
				RenumberLayer(L);
			}
			return bMoved;
		}

		void OrderLayers()
		{
			InitialOrder();
			if (Layers.Num() == 0)
			{
				return;
			}
			// Vertices without a seeded order (dummies of long edges among them) get their first
			// places from one sweep in which the seeded vertices keep their order.
			for (int32 L = 1; L < Layers.Num(); ++L)
			{
				SweepLayer(L, true, false);
			}
			if (Config.bKeepSeededOrder)
			{
				ReduceCrossings();
				return;
			}
			// From here on the seeded order is only the starting point: any order with strictly
			// fewer crossings replaces it.
			for (int32 V = 0; V < Rank.Num(); ++V)
			{
				bFixed[V] = false;
			}
			ReduceCrossings();
			// Sweeps and sifting stay near their start, so more starts are tried: the orders in which a
			// depth-first walk along the wires, from the sources and from the sinks, meets the
			// vertices, then a few shuffles from a fixed seed (same input, same output). A start
			// replaces the seeded result only with strictly fewer crossings.
			TArray<TArray<int32>> BestLayers = Layers;
			int64 BestCrossings = CountAllCrossings();
			auto TryStart = [this, &BestLayers, &BestCrossings]()
			{
				ReduceCrossings();
				const int64 Crossings = CountAllCrossings();
				if (Crossings < BestCrossings)
				{
					BestCrossings = Crossings;
					BestLayers = Layers;
				}
			};
			// Every start costs a whole reduction, so big parts get fewer of them.
			int32 StartsLeft = FMath::Min(2 + ShuffledStarts, ExtraStartsWork / FMath::Max(1, Rank.Num()));
			for (const bool bFromSinks : {false, true})
			{
				if (BestCrossings > 0 && StartsLeft-- > 0)
				{
					OrderByDepthFirstWalk(bFromSinks);
					TryStart();
				}
			}
			uint32 Shuffle = ShuffleSeed;
			for (int32 Start = 0; Start < ShuffledStarts && BestCrossings > 0 && StartsLeft-- > 0; ++Start)
			{
				for (int32 L = 0; L < Layers.Num(); ++L)
				{
					TArray<int32>& Layer = Layers[L];
					for (int32 Index = Layer.Num() - 1; Index > 0; --Index)
					{
						Shuffle = Shuffle * 1664525u + 1013904223u;
						Swap(Layer[Index], Layer[int32((Shuffle >> 8) % uint32(Index + 1))]);
					}
					RenumberLayer(L);
				}
				TryStart();
			}
			Layers = MoveTemp(BestLayers);
			for (int32 L = 0; L < Layers.Num(); ++L)
			{
				RenumberLayer(L);
			}
		}

		/**
		 * Orders every layer by when a depth-first walk meets its vertices: from the sources (or the
		 * sinks) in their current order, following each vertex's wires in port order, top port first.
		 */
		void OrderByDepthFirstWalk(bool bFromSinks)
		{
			const int32 Num = Rank.Num();
			TArray<int32> Met;
			Met.Init(INDEX_NONE, Num);
			int32 Next = 0;
			TArray<int32> Stack;
			TArray<int32> Ahead;
			auto Walk = [&](int32 Start)
			{
				Stack.Reset();
				Stack.Add(Start);
				while (Stack.Num() > 0)
				{
					const int32 V = Stack.Pop();
					if (Met[V] != INDEX_NONE)
					{
						continue;
					}
					Met[V] = Next++;
					Ahead = bFromSinks ? LeftSegs[V] : RightSegs[V];
					// Pushed bottom port first, so the top port's wire is walked first.
					Ahead.StableSort([this, bFromSinks](int32 A, int32 B)
					{
						return bFromSinks ? Segments[A].RightSlot > Segments[B].RightSlot : Segments[A].LeftSlot > Segments[B].LeftSlot;
					});
					for (int32 S : Ahead)
					{
						Stack.Add(bFromSinks ? Segments[S].Left : Segments[S].Right);
					}
				}
			};
			for (int32 Step = 0; Step < Layers.Num(); ++Step)
			{
				for (int32 V : Layers[bFromSinks ? Layers.Num() - 1 - Step : Step])
				{
					if ((bFromSinks ? RightSegs[V] : LeftSegs[V]).Num() == 0)
					{
						Walk(V);
					}
				}
			}
			for (const TArray<int32>& Layer : Layers)
			{
				for (int32 V : Layer)
				{
					Walk(V);
				}
			}
			for (int32 L = 0; L < Layers.Num(); ++L)
			{
				Layers[L].Sort([&Met](int32 A, int32 B) { return Met[A] < Met[B]; });
				RenumberLayer(L);
			}
		}

		/** Layer sweeps with transpositions, then sifting; keeps the best order met, the start on ties. */
		void ReduceCrossings()
		{
			TArray<TArray<int32>> Best = Layers;
			int64 BestCrossings = CountAllCrossings();
			auto Keep = [this, &Best, &BestCrossings]()
			{
				const int64 Crossings = CountAllCrossings();
				if (Crossings < BestCrossings)
				{
					BestCrossings = Crossings;
					Best = Layers;
					return true;
				}
				return false;
			};
			int32 Stale = 0;
			const int32 Passes = FMath::Max(1, Config.OrderingPasses);
			for (int32 Pass = 0; Pass < Passes && BestCrossings > 0 && Stale < 6; ++Pass)
			{
				// Barycentres and medians take turns every down-and-up round: each escapes the other's local minima.
				const bool bMedian = (Pass / 2) % 2 == 1;
				if (Pass % 2 == 0)
				{
					for (int32 L = 1; L < Layers.Num(); ++L)
					{
						SweepLayer(L, true, bMedian);
					}
				}
				else
				{
					for (int32 L = Layers.Num() - 2; L >= 0; --L)
					{
						SweepLayer(L, false, bMedian);
					}
				}
				for (int32 L = 0; L < Layers.Num(); ++L)
				{
					TransposeLayer(L, Pass % 4 == 3);
				}
				Stale = Keep() ? 0 : Stale + 1;
			}
			// Sifting from the best order: each vertex moves to its best place given all the others.
			Layers = Best;
			for (int32 L = 0; L < Layers.Num(); ++L)
			{
				RenumberLayer(L);
			}
			// Sifting compares every pair of vertices in a layer: huge layers would cost more
			// than the crossings they might save, so the rounds stop at a work budget.
			int64 RoundWork = 0;
			for (const TArray<int32>& Layer : Layers)
			{
				RoundWork += 2 * int64(Layer.Num()) * Layer.Num();
			}
			int64 WorkLeft = MaxSiftingWork;
			for (int32 Round = 0; Round < 4 && BestCrossings > 0 && RoundWork <= WorkLeft; ++Round)
			{
				WorkLeft -= RoundWork;
				bool bMoved = false;
				for (int32 L = 0; L < Layers.Num(); ++L)
				{
					bMoved |= SiftLayer(L);
				}
				for (int32 L = Layers.Num() - 1; L >= 0; --L)
				{
					bMoved |= SiftLayer(L);
				}
				if (!Keep() || !bMoved)
				{
					break;
				}
			}
			Layers = MoveTemp(Best);
			for (int32 L = 0; L < Layers.Num(); ++L)
			{
				RenumberLayer(L);
			}
		}

		// ---------------------------------------------------------------- vertical placement

		double Gap(int32 A, int32 B) const
		{
			const int32 Dummies = (bDummy[A] ? 1 : 0) + (bDummy[B] ? 1 : 0);
			return Config.NodeSpacing * (Dummies == 0 ? 1.0 : (Dummies == 1 ? 0.5 : 0.25));
		}

		struct FBlockLink
		{
			int32 Block;
			double Value; // separation for constraints, offset for wishes
			double Weight;
		};

		TArray<int32> AlignLeft;
		TArray<int32> AlignRight;
		TArray<int32> BlockOf;
		TArray<double> Offset;
		TArray<TArray<FBlockLink>> BlockPreds;
		TArray<TArray<FBlockLink>> BlockSuccs;
		TArray<TArray<FBlockLink>> Wishes;
		TArray<int32> BlockTopo;
		TArray<double> BlockY;

		/** Chooses which segments run straight: spine first, then long-edge lanes, then the rest, never two that cross. */
		void ChooseAlignments()
		{
			const int32 Num = Rank.Num();
			AlignLeft.Init(INDEX_NONE, Num);
			AlignRight.Init(INDEX_NONE, Num);
			TArray<int32> Candidates;
			TArray<TPair<int32, int32>> Taken; // (left order, right order), sorted by left order
			for (int32 G = 0; G < GapSegs.Num(); ++G)
			{
				Candidates = GapSegs[G];
				Candidates.Sort([this](int32 SA, int32 SB)
				{
					const FSegment& A = Segments[SA];
					const FSegment& B = Segments[SB];
					if (A.Priority != B.Priority)
					{
						return A.Priority > B.Priority;
					}
					// Of the spine wires leaving one node, the first pin's continues straight.
					if (A.Priority == SpinePriority && A.Left == B.Left && A.LeftSlot != B.LeftSlot)
					{
						return A.LeftSlot < B.LeftSlot;
					}
					const int32 DA = FMath::Abs(Order[A.Left] - Order[A.Right]);
					const int32 DB = FMath::Abs(Order[B.Left] - Order[B.Right]);
					if (DA != DB)
					{
						return DA < DB;
					}
					if (A.LeftSlot + A.RightSlot != B.LeftSlot + B.RightSlot)
					{
						return A.LeftSlot + A.RightSlot < B.LeftSlot + B.RightSlot;
					}
					return SA < SB;
				});
				Taken.Reset();
				for (int32 S : Candidates)
				{
					const FSegment& Seg = Segments[S];
					if (AlignRight[Seg.Left] != INDEX_NONE || AlignLeft[Seg.Right] != INDEX_NONE)
					{
						continue;
					}
					const int32 LO = Order[Seg.Left];
					const int32 RO = Order[Seg.Right];
					int32 Lo = 0;
					int32 Hi = Taken.Num();
					while (Lo < Hi)
					{
						const int32 Mid = (Lo + Hi) / 2;
						if (Taken[Mid].Key < LO)
						{
							Lo = Mid + 1;
						}
						else
						{
							Hi = Mid;
						}
					}
					const bool bBelowPrev = Lo == 0 || Taken[Lo - 1].Value < RO;
					const bool bAboveNext = Lo == Taken.Num() || Taken[Lo].Value > RO;
					if (!bBelowPrev || !bAboveNext)
					{
						continue;
					}
					Taken.Insert(TPair<int32, int32>(LO, RO), Lo);
					AlignRight[Seg.Left] = S;
					AlignLeft[Seg.Right] = S;
				}
			}
		}

		/** Builds blocks and their separation graph; false when the blocks cannot be ordered. */
		bool BuildBlocks()
		{
			const int32 Num = Rank.Num();
			BlockOf.Init(INDEX_NONE, Num);
			Offset.Init(0.0, Num);
			int32 NumBlocks = 0;
			for (int32 V = 0; V < Num; ++V)
			{
				if (AlignLeft[V] != INDEX_NONE)
				{
					continue;
				}
				const int32 Block = NumBlocks++;
				int32 Cur = V;
				BlockOf[Cur] = Block;
				while (AlignRight[Cur] != INDEX_NONE)
				{
					const FSegment& Seg = Segments[AlignRight[Cur]];
					Offset[Seg.Right] = Offset[Cur] + Seg.LeftPort - Seg.RightPort;
					Cur = Seg.Right;
					BlockOf[Cur] = Block;
				}
			}
			BlockPreds.Reset();
			BlockSuccs.Reset();
			Wishes.Reset();
			BlockPreds.SetNum(NumBlocks);
			BlockSuccs.SetNum(NumBlocks);
			Wishes.SetNum(NumBlocks);
			for (const TArray<int32>& Layer : Layers)
			{
				for (int32 Index = 0; Index + 1 < Layer.Num(); ++Index)
				{
					const int32 A = Layer[Index];
					const int32 B = Layer[Index + 1];
					const double Sep = Offset[A] + Height[A] + Gap(A, B) - Offset[B];
					BlockSuccs[BlockOf[A]].Add(FBlockLink{BlockOf[B], Sep, 1.0});
					BlockPreds[BlockOf[B]].Add(FBlockLink{BlockOf[A], Sep, 1.0});
				}
			}
			for (int32 S = 0; S < Segments.Num(); ++S)
			{
				const FSegment& Seg = Segments[S];
				const int32 A = BlockOf[Seg.Left];
				const int32 B = BlockOf[Seg.Right];
				if (A == B)
				{
					continue;
				}
				const double C = Offset[Seg.Right] + Seg.RightPort - Offset[Seg.Left] - Seg.LeftPort;
				Wishes[A].Add(FBlockLink{B, C, Seg.Weight});
				Wishes[B].Add(FBlockLink{A, -C, Seg.Weight});
			}

			TArray<int32> InDegree;
			InDegree.Init(0, NumBlocks);
			for (int32 B = 0; B < NumBlocks; ++B)
			{
				InDegree[B] = BlockPreds[B].Num();
			}
			BlockTopo.Reset();
			for (int32 B = 0; B < NumBlocks; ++B)
			{
				if (InDegree[B] == 0)
				{
					BlockTopo.Add(B);
				}
			}
			for (int32 Head = 0; Head < BlockTopo.Num(); ++Head)
			{
				for (const FBlockLink& Link : BlockSuccs[BlockTopo[Head]])
				{
					if (--InDegree[Link.Block] == 0)
					{
						BlockTopo.Add(Link.Block);
					}
				}
			}
			return BlockTopo.Num() == NumBlocks;
		}

		double Objective() const
		{
			double Sum = 0.0;
			for (int32 B = 0; B < Wishes.Num(); ++B)
			{
				for (const FBlockLink& W : Wishes[B])
				{
					Sum += W.Weight * FMath::Abs(BlockY[W.Block] + W.Value - BlockY[B]);
				}
			}
			return Sum;
		}

		bool WishedY(int32 Block, TArray<FWeightedValue>& Scratch, double& OutY) const
		{
			if (Wishes[Block].Num() == 0)
			{
				return false;
			}
			Scratch.Reset();
			for (const FBlockLink& W : Wishes[Block])
			{
				Scratch.Add(FWeightedValue{BlockY[W.Block] + W.Value, W.Weight});
			}
			OutY = WeightedMedian(Scratch);
			return true;
		}

		double LowerBound(int32 Block) const
		{
			double Low = -HugeDistance;
			for (const FBlockLink& P : BlockPreds[Block])
			{
				Low = FMath::Max(Low, BlockY[P.Block] + P.Value);
			}
			return Low;
		}

		double UpperBound(int32 Block) const
		{
			double High = HugeDistance;
			for (const FBlockLink& S : BlockSuccs[Block])
			{
				High = FMath::Min(High, BlockY[S.Block] - S.Value);
			}
			return High;
		}

		void PlaceVertices()
		{
			ChooseAlignments();
			if (!BuildBlocks())
			{
				// Cannot happen with non-crossing alignments; single-vertex blocks are always orderable.
				AlignLeft.Init(INDEX_NONE, Rank.Num());
				AlignRight.Init(INDEX_NONE, Rank.Num());
				verify(BuildBlocks());
			}
			const int32 NumBlocks = BlockTopo.Num();
			BlockY.Init(0.0, NumBlocks);
			for (int32 B : BlockTopo)
			{
				const double Low = LowerBound(B);
				BlockY[B] = Low > -HugeDistance ? Low : 0.0;
			}
			TArray<double> BestY = BlockY;
			double BestCost = Objective();
			TArray<FWeightedValue> Scratch;
			// Free sweeps: each block goes where its wires want it, pushing the blocks beyond it along.
			for (int32 Pass = 0; Pass < Config.PlacementPasses && BestCost > 0.0; ++Pass)
			{
				for (int32 Step = 0; Step < NumBlocks; ++Step)
				{
					const int32 B = BlockTopo[Step];
					double Want = BlockY[B];
					WishedY(B, Scratch, Want);
					BlockY[B] = FMath::Max(LowerBound(B), Want);
				}
				double Cost = Objective();
				if (Cost < BestCost)
				{
					BestCost = Cost;
					BestY = BlockY;
				}
				for (int32 Step = NumBlocks - 1; Step >= 0; --Step)
				{
					const int32 B = BlockTopo[Step];
					double Want = BlockY[B];
					WishedY(B, Scratch, Want);
					BlockY[B] = FMath::Min(UpperBound(B), Want);
				}
				Cost = Objective();
				if (Cost < BestCost)
				{
					BestCost = Cost;
					BestY = BlockY;
				}
			}
			// Polish: moves inside the room the neighbours leave never raise the cost.
			BlockY = BestY;
			for (int32 Pass = 0; Pass < Config.PlacementPasses && BestCost > 0.0; ++Pass)
			{
				for (int32 Step = 0; Step < NumBlocks; ++Step)
				{
					const int32 B = BlockTopo[(Pass % 2 == 0) ? Step : NumBlocks - 1 - Step];
					double Want = 0.0;
					if (WishedY(B, Scratch, Want))
					{
						const double Low = LowerBound(B);
						const double High = UpperBound(B);
						if (Low <= High)
						{
							BlockY[B] = FMath::Clamp(Want, Low, High);
						}
					}
				}
				const double Cost = Objective();
				const bool bBetter = Cost < BestCost;
				if (Cost <= BestCost)
				{
					BestCost = Cost;
					BestY = BlockY;
				}
				if (!bBetter)
				{
					break;
				}
			}
			BlockY = BestY;
			ApplyBlockPositions();
		}

		/** Vertex Ys from the block positions, the topmost at 0. */
		void ApplyBlockPositions()
		{
			const int32 Num = Rank.Num();
			Y.SetNumUninitialized(Num);
			double Top = HugeDistance;
			for (int32 V = 0; V < Num; ++V)
			{
				Y[V] = BlockY[BlockOf[V]] + Offset[V];
				Top = FMath::Min(Top, Y[V]);
			}
			for (int32 V = 0; V < Num; ++V)
			{
				Y[V] -= Top;
			}
		}

		// ---------------------------------------------------------------- straight wires

		/** The wires' X ends, which never change within a part, and the wires in the order of their left ends. */
		void MeasureWireEnds()
		{
			WireX0.SetNumUninitialized(Edges.Num());
			WireX1.SetNumUninitialized(Edges.Num());
			WiresByLeftEnd.SetNumUninitialized(Edges.Num());
			for (int32 E = 0; E < Edges.Num(); ++E)
			{
				WireX0[E] = GetX(Edges[E].From) + In(Edges[E].From).Width;
				WireX1[E] = GetX(Edges[E].To);
				WiresByLeftEnd[E] = E;
			}
			WiresByLeftEnd.StableSort([this](int32 A, int32 B) { return FMath::Min(WireX0[A], WireX1[A]) < FMath::Min(WireX0[B], WireX1[B]); });
		}

		/** Crossings of the wires drawn straight from port to port at the current positions;
		    OutEnds, when given, receives the end vertices of every crossing wire. */
		int64 StraightWireCrossings(TArray<int32>* OutEnds = nullptr) const
		{
			struct FLine
			{
				double X0, Y0, X1, Y1;
				int32 Edge;
			};
			TArray<FLine> Lines;
			Lines.Reserve(Edges.Num());
			for (int32 E : WiresByLeftEnd)
			{
				Lines.Add(FLine{WireX0[E], Y[Edges[E].From] + Edges[E].FromPort, WireX1[E], Y[Edges[E].To] + Edges[E].ToPort, E});
			}
			auto Side = [](double PX, double PY, double QX, double QY, double RX, double RY) { return (QX - PX) * (RY - PY) - (QY - PY) * (RX - PX); };
			int64 Count = 0;
			for (int32 I = 0; I < Lines.Num(); ++I)
			{
				const FLine& A = Lines[I];
				const double AMax = FMath::Max(A.X0, A.X1);
				for (int32 J = I + 1; J < Lines.Num() && FMath::Min(Lines[J].X0, Lines[J].X1) < AMax; ++J)
				{
					const FLine& B = Lines[J];
					const double D1 = Side(B.X0, B.Y0, B.X1, B.Y1, A.X0, A.Y0);
					const double D2 = Side(B.X0, B.Y0, B.X1, B.Y1, A.X1, A.Y1);
					const double D3 = Side(A.X0, A.Y0, A.X1, A.Y1, B.X0, B.Y0);
					const double D4 = Side(A.X0, A.Y0, A.X1, A.Y1, B.X1, B.Y1);
					if (((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0)))
					{
						++Count;
						if (OutEnds != nullptr)
						{
							for (int32 Edge : {A.Edge, B.Edge})
							{
								OutEnds->Add(Edges[Edge].From);
								OutEnds->Add(Edges[Edge].To);
							}
						}
					}
				}
			}
			return Count;
		}

		/** Moves V to index Place of its layer. */
		void MoveInLayer(int32 V, int32 Place)
		{
			TArray<int32>& Layer = Layers[Rank[V] - MinRank];
			Layer.RemoveAt(Order[V]);
			Layer.Insert(V, Place);
			RenumberLayer(Rank[V] - MinRank);
		}

		/**
		 * Editors draw a long wire straight from pin to pin, not along its dummy lane, so it can
		 * cross wires that its lane avoids. The ends of long wires, then those of crossing wires,
		 * try the top, the bottom and the neighbouring places of their layers; a move stays when the
		 * straight wires cross less and the spine stays level. The lanes may lose by it: they
		 * reserve room and give the columns of reroute knots, which sit on the straight wire and
		 * follow the lane only where a node stands on that line.
		 */
		void RefineForStraightWires()
		{
			// The longest wires cross the most; their ends go first.
			TArray<int32> Reach;
			Reach.Init(0, NumReal);
			for (const FLocalEdge& E : Edges)
			{
				const int32 Span = FMath::Abs(Rank[E.To] - Rank[E.From]);
				if (Span >= 2)
				{
					Reach[E.From] = FMath::Max(Reach[E.From], Span);
					Reach[E.To] = FMath::Max(Reach[E.To], Span);
				}
			}
			TArray<int32> Candidates;
			for (int32 V = 0; V < NumReal; ++V)
			{
				if (Reach[V] > 0 && !bFixed[V])
				{
					Candidates.Add(V);
				}
			}
			Candidates.Sort([&Reach](int32 A, int32 B) { return Reach[A] > Reach[B] || (Reach[A] == Reach[B] && A < B); });
			// Then the ends of the wires that cross now.
			TArray<int32> Ends;
			int64 Best = StraightWireCrossings(&Ends);
			Ends.Sort();
			for (int32 V : Ends)
			{
				if (!bFixed[V])
				{
					Candidates.AddUnique(V);
				}
			}
			if (Candidates.Num() == 0)
			{
				return;
			}
			// A move must leave every straight spine segment straight.
			TArray<int32> LevelSpine;
			for (int32 S = 0; S < Segments.Num(); ++S)
			{
				if (Segments[S].Priority == SpinePriority && AlignRight[Segments[S].Left] == S)
				{
					LevelSpine.Add(S);
				}
			}
			auto SpineStillLevel = [this, &LevelSpine]()
			{
				for (int32 S : LevelSpine)
				{
					if (AlignRight[Segments[S].Left] != S)
					{
						return false;
					}
				}
				return true;
			};
			// Every try places the whole part again, so the tries are capped.
			int32 TriesLeft = FMath::Min(MaxStraightWireTries, MaxStraightWireTries * StraightWireTriesFullSize / FMath::Max(1, Rank.Num()));
			bool bPlacedIsBest = true;
			for (int32 Round = 0; Round < 2 && Best > 0 && TriesLeft > 0; ++Round)
			{
				bool bImproved = false;
				for (int32 Index = 0; Index < Candidates.Num() && TriesLeft > 0; ++Index)
				{
					const int32 V = Candidates[Index];
					const int32 From = Order[V];
					const int32 Last = Layers[Rank[V] - MinRank].Num() - 1;
					TArray<int32, TInlineAllocator<4>> Places;
					for (int32 Place : {0, Last, From - 1, From + 1})
					{
						if (Place >= 0 && Place <= Last && Place != From)
						{
							Places.AddUnique(Place);
						}
					}
					int32 Kept = From;
					for (int32 Place : Places)
					{
						if (TriesLeft-- <= 0)
						{
							break;
						}
						MoveInLayer(V, Place);
						PlaceVertices();
						const int64 Count = StraightWireCrossings();
						bPlacedIsBest = Count < Best && SpineStillLevel();
						if (bPlacedIsBest)
						{
							Best = Count;
							Kept = Place;
							bImproved = true;
						}
						MoveInLayer(V, Kept);
					}
				}
				if (!bImproved)
				{
					break;
				}
			}
			if (!bPlacedIsBest)
			{
				PlaceVertices();
			}
		}

		/**
		 * The last polish for straight wires: each block in turn tries the ends of the room its
		 * neighbours leave and a few grid steps up and down, and stays where fewer straight wires
		 * cross. Whole blocks move, so level spine segments stay level.
		 */
		void NudgeBlocksForStraightWires()
		{
			int64 Best = StraightWireCrossings();
			const int64 TryCost = int64(Rank.Num()) + Edges.Num();
			int64 WorkLeft = MaxNudgeWork;
			for (int32 Step = 0; Step < BlockTopo.Num() && Best > 0 && WorkLeft > 0; ++Step)
			{
				const int32 B = BlockTopo[Step];
				const double Low = LowerBound(B);
				const double High = UpperBound(B);
				const double Was = BlockY[B];
				double Kept = Was;
				for (double Try : {Low, High, Was - 48.0, Was + 48.0, Was - 144.0, Was + 144.0})
				{
					if (Try < Low || Try > High || Try == Was || FMath::Abs(Try - Was) > MaxNudge)
					{
						continue;
					}
					WorkLeft -= TryCost;
					BlockY[B] = Try;
					ApplyBlockPositions();
					const int64 Count = StraightWireCrossings();
					if (Count < Best)
					{
						Best = Count;
						Kept = Try;
					}
				}
				BlockY[B] = Kept;
			}
			ApplyBlockPositions();
		}

		/** Length of V's wires drawn straight from port to port with V's top at VY. */
		double StraightLengthAt(int32 V, double VY, const TArray<int32>& VEdges) const
		{
			double Length = 0.0;
			for (int32 E : VEdges)
			{
				const FLocalEdge& Edge = Edges[E];
				const double Y0 = (Edge.From == V ? VY : Y[Edge.From]) + Edge.FromPort;
				const double Y1 = (Edge.To == V ? VY : Y[Edge.To]) + Edge.ToPort;
				Length += FMath::Sqrt(FMath::Square(WireX1[E] - WireX0[E]) + FMath::Square(Y1 - Y0));
			}
			return Length;
		}

		/**
		 * A block keeps its aligned wires level, which can leave the last vertex of a block far
		 * from the other wires into it (an event's exec wire level, its call's data feeders
		 * stacked below the event). That vertex alone may leave the block for the height that
		 * levels another of its wires when its wires get shorter and no more straight wires cross.
		 */
		void SlopeBlockEndsForShorterWires()
		{
			TArray<TArray<int32>> EdgesOf;
			EdgesOf.SetNum(NumReal);
			for (int32 E = 0; E < Edges.Num(); ++E)
			{
				EdgesOf[Edges[E].From].Add(E);
				EdgesOf[Edges[E].To].Add(E);
			}
			int64 Best = -1;
			const int64 TryCost = int64(Rank.Num()) + Edges.Num();
			int64 WorkLeft = MaxNudgeWork;
			bool bMoved = false;
			for (int32 V = 0; V < NumReal && WorkLeft > 0; ++V)
			{
				const bool bBlockEnd = AlignLeft[V] != INDEX_NONE && AlignRight[V] == INDEX_NONE;
				if (!bBlockEnd || EdgesOf[V].Num() < 2
					|| EdgesOf[V].ContainsByPredicate([this](int32 E) { return Chains[E].Num() > 0 || Rank[Edges[E].From] == Rank[Edges[E].To]; }))
				{
					continue;
				}
				const TArray<int32>& Layer = Layers[Rank[V] - MinRank];
				const int32 Place = Order[V];
				auto GapTo = [this](int32 Other) { return bDummy[Other] ? Config.NodeSpacing / 4.0 : double(Config.NodeSpacing); };
				const double Low = Place > 0 ? Y[Layer[Place - 1]] + Height[Layer[Place - 1]] + GapTo(Layer[Place - 1]) : -HugeDistance;
				const double High = Place + 1 < Layer.Num() ? Y[Layer[Place + 1]] - Height[V] - GapTo(Layer[Place + 1]) : HugeDistance;
				const double Was = Y[V];
				double BestY = Was;
				double BestLength = StraightLengthAt(V, Was, EdgesOf[V]);
				// A level aligned wire is worth a node gap of wire length.
				const double MinSaving = double(Config.NodeSpacing);
				for (int32 E : EdgesOf[V])
				{
					const FLocalEdge& Edge = Edges[E];
					const double Level = Edge.To == V ? Y[Edge.From] + Edge.FromPort - Edge.ToPort : Y[Edge.To] + Edge.ToPort - Edge.FromPort;
					const double Length = StraightLengthAt(V, Level, EdgesOf[V]);
					if (Level >= Low && Level <= High && Length < BestLength - MinSaving)
					{
						BestY = Level;
						BestLength = Length;
					}
				}
				if (BestY == Was)
				{
					continue;
				}
				WorkLeft -= 2 * TryCost;
				if (Best < 0)
				{
					Best = StraightWireCrossings();
				}
				Y[V] = BestY;
				const int64 Count = StraightWireCrossings();
				if (Count <= Best)
				{
					Best = Count;
					bMoved = true;
				}
				else
				{
					Y[V] = Was;
				}
			}
			if (bMoved)
			{
				double Top = HugeDistance;
				for (double VY : Y)
				{
					Top = FMath::Min(Top, VY);
				}
				for (double& VY : Y)
				{
					VY -= Top;
				}
			}
		}
	};
}

struct FLayeredLayout::FImpl
{
	FLayeredConfig Config;
	TArray<FInVertex> Vertices;
	TArray<FInEdge> Edges;
	TArray<TVector2<double>> Positions;
	TArray<TArray<int32>> Chains;

	bool IsUsable(const FInEdge& E) const
	{
		return Vertices.IsValidIndex(E.From) && Vertices.IsValidIndex(E.To) && E.From != E.To;
	}

	void Solve()
	{
		const int32 NumVertices = Vertices.Num();
		Positions.Reset();
		Positions.SetNum(NumVertices);
		Chains.Reset();
		Chains.SetNum(Edges.Num());

		// Connected components, found with a union-find and numbered by their smallest vertex.
		TArray<int32> Parent;
		Parent.SetNumUninitialized(NumVertices);
		for (int32 V = 0; V < NumVertices; ++V)
		{
			Parent[V] = V;
		}
		auto Find = [&Parent](int32 V)
		{
			while (Parent[V] != V)
			{
				Parent[V] = Parent[Parent[V]];
				V = Parent[V];
			}
			return V;
		};
		for (const FInEdge& E : Edges)
		{
			if (IsUsable(E))
			{
				const int32 A = Find(E.From);
				const int32 B = Find(E.To);
				if (A != B)
				{
					Parent[FMath::Max(A, B)] = FMath::Min(A, B);
				}
			}
		}
		// When seeded orders are kept, the parts holding them share their layers (stacking them
		// would break those orders), so they are solved as one group; other parts are stacked.
		int32 SeededGroupRoot = INDEX_NONE;
		for (int32 V = 0; V < NumVertices && Config.bKeepSeededOrder; ++V)
		{
			if (Vertices[V].bHasOrder)
			{
				const int32 Root = Find(V);
				if (SeededGroupRoot == INDEX_NONE)
				{
					SeededGroupRoot = Root;
				}
				else if (Root != SeededGroupRoot)
				{
					Parent[FMath::Max(Root, SeededGroupRoot)] = FMath::Min(Root, SeededGroupRoot);
					SeededGroupRoot = FMath::Min(Root, SeededGroupRoot);
				}
			}
		}
		TArray<int32> ComponentOf;
		ComponentOf.Init(INDEX_NONE, NumVertices);
		TArray<TArray<int32>> ComponentVertices;
		TArray<int32> LocalOf;
		LocalOf.Init(INDEX_NONE, NumVertices);
		for (int32 V = 0; V < NumVertices; ++V)
		{
			const int32 Root = Find(V);
			if (ComponentOf[Root] == INDEX_NONE)
			{
				ComponentOf[Root] = ComponentVertices.Num();
				ComponentVertices.AddDefaulted();
			}
			ComponentOf[V] = ComponentOf[Root];
			LocalOf[V] = ComponentVertices[ComponentOf[V]].Add(V);
		}
		TArray<TArray<FLocalEdge>> ComponentEdges;
		ComponentEdges.SetNum(ComponentVertices.Num());
		for (int32 Id = 0; Id < Edges.Num(); ++Id)
		{
			const FInEdge& E = Edges[Id];
			if (!IsUsable(E))
			{
				continue;
			}
			FLocalEdge Local;
			Local.Id = Id;
			Local.From = LocalOf[E.From];
			Local.To = LocalOf[E.To];
			Local.FromPort = E.FromPortY;
			Local.ToPort = E.ToPortY;
			Local.bSpine = E.bSpine;
			ComponentEdges[ComponentOf[E.From]].Add(Local);
		}

		// Groups are stacked top to bottom in the order of their smallest vertex id.
		double NextTop = 0.0;
		for (int32 C = 0; C < ComponentVertices.Num(); ++C)
		{
			FComponentSolver Solver(Config, Vertices, ComponentVertices[C], MoveTemp(ComponentEdges[C]));
			Solver.Run();
			const TArray<int32>& Members = ComponentVertices[C];
			TArray<int32> GlobalOf;
			GlobalOf.Init(INDEX_NONE, Solver.NumVertices());
			double Bottom = 0.0;
			for (int32 V = 0; V < Solver.NumVertices(); ++V)
			{
				const TVector2<double> P(Solver.GetX(V), NextTop + Solver.GetY(V));
				GlobalOf[V] = V < Members.Num() ? Members[V] : Positions.Add(P);
				Positions[GlobalOf[V]] = P;
				Bottom = FMath::Max(Bottom, Solver.GetY(V) + Solver.GetHeight(V));
			}
			const TArray<FLocalEdge>& LocalEdges = Solver.GetEdges();
			for (int32 E = 0; E < LocalEdges.Num(); ++E)
			{
				TArray<int32>& Chain = Chains[LocalEdges[E].Id];
				for (int32 D : Solver.GetChain(E))
				{
					Chain.Add(GlobalOf[D]);
				}
			}
			NextTop += Bottom + Config.NodeSpacing;
		}
	}
};

FLayeredLayout::FLayeredLayout(const FLayeredConfig& InConfig)
	: Impl(MakeUnique<FImpl>())
{
	Impl->Config = InConfig;
}

FLayeredLayout::~FLayeredLayout() = default;

void FLayeredLayout::SetConfig(const FLayeredConfig& InConfig)
{
	Impl->Config = InConfig;
}

const FLayeredConfig& FLayeredLayout::GetConfig() const
{
	return Impl->Config;
}

int32 FLayeredLayout::AddVertex(float Width, float Height)
{
	FInVertex V;
	V.Width = Width;
	V.Height = Height;
	return Impl->Vertices.Add(V);
}

void FLayeredLayout::SetSeedRank(int32 Vertex, int32 Rank)
{
	if (Impl->Vertices.IsValidIndex(Vertex))
	{
		Impl->Vertices[Vertex].SeedRank = Rank;
		Impl->Vertices[Vertex].bHasRank = true;
	}
}

void FLayeredLayout::SetSeedOrder(int32 Vertex, int32 Order)
{
	if (Impl->Vertices.IsValidIndex(Vertex))
	{
		Impl->Vertices[Vertex].SeedOrder = Order;
		Impl->Vertices[Vertex].bHasOrder = true;
	}
}

int32 FLayeredLayout::AddEdge(int32 From, int32 To, float FromPortY, float ToPortY, bool bSpine)
{
	FInEdge E;
	E.From = From;
	E.To = To;
	E.FromPortY = FromPortY;
	E.ToPortY = ToPortY;
	E.bSpine = bSpine;
	return Impl->Edges.Add(E);
}

void FLayeredLayout::Solve()
{
	Impl->Solve();
}

TVector2<double> FLayeredLayout::GetPosition(int32 Vertex) const
{
	return Impl->Positions.IsValidIndex(Vertex) ? Impl->Positions[Vertex] : TVector2<double>();
}

const TArray<int32>& FLayeredLayout::GetEdgeChain(int32 Edge) const
{
	static const TArray<int32> Empty;
	return Impl->Chains.IsValidIndex(Edge) ? Impl->Chains[Edge] : Empty;
}

int32 FLayeredLayout::GetNumVertices() const
{
	return FMath::Max(Impl->Vertices.Num(), Impl->Positions.Num());
}

int32 FLayeredLayout::GetNumEdges() const
{
	return Impl->Edges.Num();
}
