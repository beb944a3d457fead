#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphText.h"
#include "UObject/UnrealType.h"

/** Registration helpers for members whose types live in Core (FGuid). */
namespace UE::Engine::Private
{
	/** The script struct of FGuid ("/Script/CoreUObject.Guid"). */
	UScriptStruct* GetGuidStruct();

	template <typename TOwner>
	FPropertyRegistration AddGuidProperty(FStructRegistrar& Registrar, const TCHAR* Name, FGuid TOwner::*Member, EPropertyFlags Flags = CPF_None)
	{
		return Registrar.AddProperty(new FStructProperty(Registrar.GetStruct(), FName(Name), GetGuidStruct()), UE::CoreUObject::Private::MemberOffset(Member), Flags);
	}

	/** ResolveObjectPath of the reference text [Begin, End), read where it lies. */
	UObject* ResolveObjectPathText(const TCHAR* Begin, const TCHAR* End);

	/** Gives the catalogue's primitive component collision functions their bodies. */
	void RegisterPrimitiveComponentNatives();
	/** Gives the catalogue's primitive component material-slot functions their bodies. */
	void RegisterPrimitiveComponentMaterialNatives();
}
