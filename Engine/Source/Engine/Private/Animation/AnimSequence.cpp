/*
 * Reads a sequence's length from its data model when the model has frames, and creates the model
 * lazily.
 */
#include "Animation/AnimSequence.h"

#include "Animation/AnimData/AnimDataModel.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimSequence, TEXT("/Script/Engine"), CLASS_None)
void UAnimSequence::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

float UAnimSequence::GetPlayLength() const
{
	if (DataModel && DataModel->GetNumberOfFrames() > 0)
	{
		return DataModel->GetPlayLength();
	}
	return SequenceLength;
}

UAnimDataModel* UAnimSequence::GetOrCreateDataModel()
{
	if (DataModel == nullptr)
	{
		// Made once, as a transactional subobject named AnimationDataModel; later calls return the
		// same object.
		DataModel = NewObject<UAnimDataModel>(this, FName(TEXT("AnimationDataModel")), RF_Transactional);
	}
	return DataModel;
}
