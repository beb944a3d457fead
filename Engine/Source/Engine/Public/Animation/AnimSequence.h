#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimSequenceBase.h"

/** A recorded animation: its data model decides its length. */
class UAnimSequence : public UAnimSequenceBase
{
	DECLARE_CLASS(UAnimSequence, UAnimSequenceBase)
public:
	UAnimSequence() = default;

	/** The model's length when the sequence has a model with frames, else the stored length. */
	virtual float GetPlayLength() const override;
	/** Gives the sequence a model (when it has none) and returns it. */
	UAnimDataModel* GetOrCreateDataModel();
};
