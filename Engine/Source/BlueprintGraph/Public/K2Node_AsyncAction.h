#pragma once

#include "CoreMinimal.h"
#include "K2Node_BaseAsyncTask.h"

/** An async action: a BlueprintAsyncActionBase subclass made by its static factory and started by Activate. */
class UK2Node_AsyncAction : public UK2Node_BaseAsyncTask
{
	DECLARE_CLASS(UK2Node_AsyncAction, UK2Node_BaseAsyncTask)
public:
	UK2Node_AsyncAction();
};
