#include "UObject/ObjectRedirector.h"

#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UObjectRedirector, TEXT("/Script/CoreUObject"), CLASS_None)

void UObjectRedirector::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DestinationObject"), &UObjectRedirector::DestinationObject, CPF_None);
}

UObject* UObjectRedirector::Follow(UObject* Object)
{
	// A rename of a renamed asset makes a chain; a chain longer than this has looped.
	constexpr int32 MaxHops = 32;
	for (int32 Hop = 0; Hop < MaxHops; ++Hop)
	{
		UObjectRedirector* Redirector = Cast<UObjectRedirector>(Object);
		if (!Redirector)
		{
			return Object;
		}
		Object = Redirector->DestinationObject;
	}
	return nullptr;
}
