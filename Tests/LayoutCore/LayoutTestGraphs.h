#pragma once

#include "CoreMinimal.h"
#include "LayeredLayout.h"

#include <gtest/gtest.h>

#include <cmath>

/** A graph to hand to the solver, with optional seeds (INDEX_NONE = not seeded). */
struct FTestGraph
{
	struct FVertex
	{
		float Width = 200.0f;
		float Height = 60.0f;
		int32 Rank = INDEX_NONE;
		int32 Order = INDEX_NONE;
	};
	struct FEdge
	{
		int32 From = 0;
		int32 To = 0;
		float FromPort = 30.0f;
		float ToPort = 30.0f;
		bool bSpine = false;
	};

	const char* Name = "";
	TArray<FVertex> Vertices;
	TArray<FEdge> Edges;

	int32 Add(float Height = 60.0f, int32 Rank = INDEX_NONE, int32 Order = INDEX_NONE)
	{
		FVertex V;
		V.Height = Height;
		V.Rank = Rank;
		V.Order = Order;
		return Vertices.Add(V);
	}
	void Link(int32 From, int32 To, float FromPort = 30.0f, float ToPort = 30.0f, bool bSpine = false)
	{
		Edges.Add(FEdge{From, To, FromPort, ToPort, bSpine});
	}
	bool IsSeeded() const
	{
		for (const FVertex& V : Vertices)
		{
			if (V.Rank == INDEX_NONE)
			{
				return false;
			}
		}
		return true;
	}
};

/** The solver's answers, copied out so that two runs can be compared. */
struct FTestResult
{
	TArray<TVector2<double>> Positions; // every vertex, dummies included
	TArray<TArray<int32>> Chains;
	int32 NumReal = 0;

	bool operator==(const FTestResult& Other) const
	{
		return Positions == Other.Positions && Chains == Other.Chains && NumReal == Other.NumReal;
	}
};

inline FTestResult SolveGraph(const FTestGraph& Graph, const FLayeredConfig& Config = FLayeredConfig())
{
	FLayeredLayout Layout(Config);
	for (const FTestGraph::FVertex& V : Graph.Vertices)
	{
		Layout.AddVertex(V.Width, V.Height);
	}
	for (int32 Index = 0; Index < Graph.Vertices.Num(); ++Index)
	{
		if (Graph.Vertices[Index].Rank != INDEX_NONE)
		{
			Layout.SetSeedRank(Index, Graph.Vertices[Index].Rank);
		}
		if (Graph.Vertices[Index].Order != INDEX_NONE)
		{
			Layout.SetSeedOrder(Index, Graph.Vertices[Index].Order);
		}
	}
	for (const FTestGraph::FEdge& E : Graph.Edges)
	{
		Layout.AddEdge(E.From, E.To, E.FromPort, E.ToPort, E.bSpine);
	}
	Layout.Solve();
	FTestResult Result;
	Result.NumReal = Graph.Vertices.Num();
	for (int32 V = 0; V < Layout.GetNumVertices(); ++V)
	{
		Result.Positions.Add(Layout.GetPosition(V));
	}
	for (int32 E = 0; E < Layout.GetNumEdges(); ++E)
	{
		Result.Chains.Add(Layout.GetEdgeChain(E));
	}
	return Result;
}

/** The drawn polyline of an edge: source port, dummies, target port. */
inline TArray<TVector2<double>> EdgePolyline(const FTestGraph& Graph, const FTestResult& Result, int32 Edge)
{
	const FTestGraph::FEdge& E = Graph.Edges[Edge];
	TArray<TVector2<double>> Points;
	const TVector2<double> From = Result.Positions[E.From];
	const TVector2<double> To = Result.Positions[E.To];
	Points.Add(TVector2<double>(From.X, From.Y + E.FromPort));
	for (int32 D : Result.Chains[Edge])
	{
		Points.Add(Result.Positions[D]);
	}
	Points.Add(TVector2<double>(To.X, To.Y + E.ToPort));
	return Points;
}

/** Counts crossings straight from the geometry: two pieces spanning the same columns cross when
    their ends swap vertical order. Pieces that share an end do not cross. */
inline int32 CountCrossings(const FTestGraph& Graph, const FTestResult& Result)
{
	struct FPiece
	{
		double X0, X1, Y0, Y1;
	};
	TArray<FPiece> Pieces;
	for (int32 E = 0; E < Graph.Edges.Num(); ++E)
	{
		if (Graph.Edges[E].From == Graph.Edges[E].To)
		{
			continue;
		}
		const TArray<TVector2<double>> Points = EdgePolyline(Graph, Result, E);
		for (int32 I = 0; I + 1 < Points.Num(); ++I)
		{
			TVector2<double> A = Points[I];
			TVector2<double> B = Points[I + 1];
			if (A.X == B.X)
			{
				continue;
			}
			if (A.X > B.X)
			{
				Swap(A, B);
			}
			Pieces.Add(FPiece{A.X, B.X, A.Y, B.Y});
		}
	}
	int32 Crossings = 0;
	for (int32 I = 0; I < Pieces.Num(); ++I)
	{
		for (int32 J = I + 1; J < Pieces.Num(); ++J)
		{
			const FPiece& P = Pieces[I];
			const FPiece& Q = Pieces[J];
			if (P.X0 == Q.X0 && P.X1 == Q.X1 && (P.Y0 - Q.Y0) * (P.Y1 - Q.Y1) < 0.0)
			{
				++Crossings;
			}
		}
	}
	return Crossings;
}

/** Small deterministic generator for random fixtures. */
struct FTestRandom
{
	uint32 State = 12345u;
	int32 Next(int32 Range)
	{
		State = State * 1664525u + 1013904223u;
		return int32((State >> 8) % uint32(Range));
	}
};

/** Crossings of the edges drawn as graph editors draw them: straight from the source box's right
    side at its port to the target's left side at its port, whatever the dummies. */
inline int32 CountStraightCrossings(const FTestGraph& Graph, const FTestResult& Result)
{
	struct FLine
	{
		double X0, Y0, X1, Y1;
	};
	TArray<FLine> Lines;
	for (const FTestGraph::FEdge& E : Graph.Edges)
	{
		const TVector2<double> From = Result.Positions[E.From];
		const TVector2<double> To = Result.Positions[E.To];
		Lines.Add(FLine{From.X + Graph.Vertices[E.From].Width, From.Y + E.FromPort, To.X, To.Y + E.ToPort});
	}
	auto Side = [](const FLine& L, double X, double Y) { return (L.X1 - L.X0) * (Y - L.Y0) - (L.Y1 - L.Y0) * (X - L.X0); };
	auto Apart = [](double A, double B) { return (A > 0 && B < 0) || (A < 0 && B > 0); };
	int32 Count = 0;
	for (int32 I = 0; I < Lines.Num(); ++I)
	{
		for (int32 J = I + 1; J < Lines.Num(); ++J)
		{
			const FLine& A = Lines[I];
			const FLine& B = Lines[J];
			Count += Apart(Side(B, A.X0, A.Y0), Side(B, A.X1, A.Y1)) && Apart(Side(A, B.X0, B.Y0), Side(A, B.X1, B.Y1)) ? 1 : 0;
		}
	}
	return Count;
}

/** Total length of the edges drawn straight from port to port, as CountStraightCrossings draws them. */
inline double StraightLength(const FTestGraph& Graph, const FTestResult& Result)
{
	double Length = 0.0;
	for (const FTestGraph::FEdge& E : Graph.Edges)
	{
		const TVector2<double> From = Result.Positions[E.From];
		const TVector2<double> To = Result.Positions[E.To];
		Length += std::hypot(To.X - (From.X + Graph.Vertices[E.From].Width), (To.Y + E.ToPort) - (From.Y + E.FromPort));
	}
	return Length;
}
