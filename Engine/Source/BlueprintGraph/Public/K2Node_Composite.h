#pragma once

#include "CoreMinimal.h"
#include "K2Node_Tunnel.h"

/** A collapsed graph: its pins mirror the tunnels of its bound sub-graph. */
class UK2Node_Composite : public UK2Node_Tunnel
{
	DECLARE_CLASS(UK2Node_Composite, UK2Node_Tunnel)
public:
	UK2Node_Composite() = default;

	UEdGraph* BoundGraph = nullptr;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool CanUserDeleteNode() const override { return true; }
	virtual bool CanDuplicateNode() const override { return true; }
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const override { return Info.DesiredPinDirection; }
	/** A pasted node's text names the graph of the node it was copied from: it takes the copy it holds, links resolved. */
	virtual void PostEditImport() override;
};
