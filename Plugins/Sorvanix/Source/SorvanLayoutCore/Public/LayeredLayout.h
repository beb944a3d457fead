#pragma once

#include "CoreMinimal.h"

namespace UE::Math
{
	/** Plain 2D value returned by the layered solver; Core has no templated vector yet. */
	template <typename T>
	struct TVector2
	{
		T X = T(0);
		T Y = T(0);

		constexpr TVector2() = default;
		constexpr TVector2(T InX, T InY)
			: X(InX)
			, Y(InY)
		{
		}
		constexpr bool operator==(const TVector2& Other) const { return X == Other.X && Y == Other.Y; }
		constexpr bool operator!=(const TVector2& Other) const { return !(*this == Other); }
	};
}
using UE::Math::TVector2;

/** Settings of one layered-layout run. */
struct FLayeredConfig
{
	/** X distance between two neighbouring layers whose boxes fit in it (the least layer pitch). */
	float LayerSpacing = 300.0f;
	/** Free space right of a box wider than LayerSpacing: its layer is that box's width plus this. */
	float LayerGap = 80.0f;
	/** Free space between two node boxes stacked in one layer (long-edge lanes use a fraction of it). */
	float NodeSpacing = 80.0f;
	/** Most rounds of layer sweeps (down, up, transposition) spent on reducing crossings. */
	int32 OrderingPasses = 12;
	/** Rounds of block moves spent on straightening edges after the blocks are packed. */
	int32 PlacementPasses = 6;
	/** When set, seeded orders are kept inside each layer and only the other vertices move;
	    otherwise a seeded order is the starting point, left only for an order with fewer crossings. */
	bool bKeepSeededOrder = false;

	FLayeredConfig() = default;
};

/**
 * Layered (left-to-right) layout of one directed graph: vertices get columns (ranks) and places
 * inside their column, edges that skip columns run through dummy vertices, and the vertical
 * placement lines up the ports of linked vertices, spine edges first; the last vertex of a lined-up
 * run may leave it for another of its wires when that shortens its wires by a node spacing or more
 * without more wires crossing.
 *
 * Use: AddVertex for every vertex, optional seeds, AddEdge for every link, Solve, then read
 * GetPosition and GetEdgeChain. A vertex's Y is the top of its box; X is the left edge of its
 * layer: layers are LayerSpacing apart, and a layer holding a box wider than that is as wide as
 * its widest box plus LayerGap. Disconnected parts are laid out one below the other, except that
 * with bKeepSeededOrder the parts holding seeded orders share their layers so that those orders hold.
 * Crossings are counted at the ports; the final order is also checked against wires drawn
 * straight from port to port, as graph editors draw them. Same input, same output.
 */
class FLayeredLayout
{
public:
	explicit FLayeredLayout(const FLayeredConfig& InConfig = FLayeredConfig());
	~FLayeredLayout();

	FLayeredLayout(const FLayeredLayout&) = delete;
	FLayeredLayout& operator=(const FLayeredLayout&) = delete;

	/** Replaces the configuration; takes effect at the next Solve. */
	void SetConfig(const FLayeredConfig& InConfig);
	const FLayeredConfig& GetConfig() const;

	/** Adds a vertex with its box size; returns its id (0, 1, 2, ...). */
	int32 AddVertex(float Width, float Height);

	/** Fixes the vertex's layer. Without a seed the solver ranks the vertex itself. */
	void SetSeedRank(int32 Vertex, int32 Rank);

	/** The vertex's place inside its layer (smaller is higher up). */
	void SetSeedOrder(int32 Vertex, int32 Order);

	/**
	 * Adds the edge From -> To. Port Y values are offsets below the tops of the two boxes;
	 * bSpine marks main-flow edges that the placement keeps straight first. Returns the edge id
	 * (the n-th call gives n). Self-loops and edges naming unknown vertices are kept as ids but
	 * take no part in the layout.
	 */
	int32 AddEdge(int32 From, int32 To, float FromPortY, float ToPortY, bool bSpine);

	/** Computes ranks, orders, dummy vertices and positions. May be called again after more input. */
	void Solve();

	/** Position of a vertex (given or dummy): X the left edge of its layer, Y the top of its box. Zero for unknown ids. */
	TVector2<double> GetPosition(int32 Vertex) const;

	/** The dummy vertices an edge passes, from its source side to its target side; empty when the
	    edge joins neighbouring layers, one layer, or is unknown. */
	const TArray<int32>& GetEdgeChain(int32 Edge) const;

	/** Number of vertices including the dummies made by the last Solve. */
	int32 GetNumVertices() const;

	/** Number of edges added so far. */
	int32 GetNumEdges() const;

private:
	struct FImpl;
	TUniquePtr<FImpl> Impl;
};
