#pragma once

#include "CoreMinimal.h"
#include "K2Node_BaseAsyncTask.h"

/**
 * Play Montage: plays a montage on a skeletal mesh component through the montage callback proxy, with
 * one execution output per proxy event (completed, blend out, interrupted, notify begin and end).
 */
class UK2Node_PlayMontage : public UK2Node_BaseAsyncTask
{
	DECLARE_CLASS(UK2Node_PlayMontage, UK2Node_BaseAsyncTask)
public:
	UK2Node_PlayMontage();

	virtual void AllocateDefaultPins() override;
	virtual void ReconstructNode() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;

private:
	void ResolveProxy();
};
