#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

/**
 * A latent node built from a proxy object's factory function: the factory's parameters are its
 * inputs; each assignable multicast delegate of the proxy class is an execution output, followed by
 * the data outputs of the delegates' signature. While the factory function cannot be found the
 * node keeps the pins it was given, so a paste from a project with more classes arrives whole and
 * the compiler names what is missing.
 */
class UK2Node_BaseAsyncTask : public UK2Node
{
	DECLARE_CLASS(UK2Node_BaseAsyncTask, UK2Node)
public:
	UK2Node_BaseAsyncTask() = default;

	FName ProxyFactoryFunctionName;
	TResolvableObjectPtr<UClass> ProxyFactoryClass;
	TResolvableObjectPtr<UClass> ProxyClass;
	FName ProxyActivateFunctionName;

	/** The factory function the node calls, or nullptr when its class or the function is missing. */
	UFunction* GetFactoryFunction() const;
	virtual void AllocateDefaultPins() override;
	virtual void ReconstructNode() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	/** Latent: only graphs with an event timeline (event graphs and macros) can hold it. */
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
};
