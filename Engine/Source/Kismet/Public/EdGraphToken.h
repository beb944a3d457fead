#pragma once

#include "CoreMinimal.h"
#include "Logging/TokenizedMessage.h"

class UEdGraphNode;
class UEdGraphPin;
class UObject;
class FCompilerResultsLog;

/** A compiler message's link to a graph object (a node) or a pin of one; shows its title or name. */
class FEdGraphToken : public IMessageToken
{
public:
	/** OutSourceNode is the node the token names (the pin's node for a pin). */
	static TSharedRef<IMessageToken> Create(const UObject* InObject, const FCompilerResultsLog* Log, UEdGraphNode*& OutSourceNode);
	static TSharedRef<IMessageToken> Create(const UEdGraphPin* InPin, const FCompilerResultsLog* Log, UEdGraphNode*& OutSourceNode);

	virtual EMessageToken::Type GetType() const override { return EMessageToken::EdGraph; }
	const UEdGraphPin* GetPin() const { return PinBeingReferenced; }
	const UObject* GetGraphObject() const { return ObjectBeingReferenced; }

private:
	const UObject* ObjectBeingReferenced = nullptr;
	const UEdGraphPin* PinBeingReferenced = nullptr;
};
