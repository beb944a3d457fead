#include "InputCoreStructs.h"

#include "UObject/UnrealType.h"

namespace InputCoreStructsPrivate
{
	void RegisterKey(FStructRegistrar& R)
	{
		R.Property(TEXT("KeyName"), &FKey::KeyName);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
	}
}

IMPLEMENT_BASE_STRUCTURE(FKey, TEXT("/Script/InputCore"), &InputCoreStructsPrivate::RegisterKey)
