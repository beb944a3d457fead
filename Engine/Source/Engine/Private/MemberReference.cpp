/*
 * Registers FMemberReference for reflection with a text export that writes only the fields
 * differing from an empty reference, and implements how the reference is set and resolved. A
 * reference names a member by MemberName. With bSelfContext set, it stands for a member of
 * whatever class the caller passes as SelfScope; otherwise it points at an external parent class.
 * The resolve calls look the name up in whichever class is chosen.
 */
#include "Engine/MemberReference.h"

#include "EngineStructs.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Member references are written as the engine writes them: only the fields that differ from an empty reference.
	void ExportMemberReferenceText(FString& ValueStr, const void* Value, int32 PortFlags)
	{
		// Default-constructed once and passed as the defaults to compare against, so fields still
		// at their empty values are left out of the text.
		static const FMemberReference Empty;
		FMemberReference::StaticStruct()->ExportStructText(ValueStr, Value, &Empty, nullptr, PortFlags | PPF_Delimited);
	}
}

IMPLEMENT_STRUCT(FMemberReference, TEXT("/Script/Engine"))
void FMemberReference::StaticRegisterFields(FStructRegistrar& R)
{
	FStructTextHooks Hooks;
	Hooks.Export = &ExportMemberReferenceText;
	((UScriptStruct*)R.GetStruct())->SetTextHooks(Hooks);
	R.Property(TEXT("MemberParent"), &FMemberReference::MemberParent);
	R.Property(TEXT("MemberScope"), &FMemberReference::MemberScope);
	R.Property(TEXT("MemberName"), &FMemberReference::MemberName);
	UE::Engine::Private::AddGuidProperty(R, TEXT("MemberGuid"), &FMemberReference::MemberGuid);
	R.Property(TEXT("bSelfContext"), &FMemberReference::bSelfContext);
	R.Property(TEXT("bWasDeprecated"), &FMemberReference::bWasDeprecated);
}

void FMemberReference::SetExternalMember(FName InMemberName, UClass* InMemberParentClass, const FGuid& InMemberGuid)
{
	MemberName = InMemberName;
	MemberParent = InMemberParentClass;
	MemberGuid = InMemberGuid;
	bSelfContext = false;
}

void FMemberReference::SetSelfMember(FName InMemberName, const FGuid& InMemberGuid)
{
	MemberName = InMemberName;
	MemberParent = nullptr;
	MemberGuid = InMemberGuid;
	bSelfContext = true;
}

void FMemberReference::SetFromField(const UFunction* Function, bool bIsConsideredSelfContext)
{
	// A null function resets the whole reference. Otherwise the guid is cleared rather than taken
	// from the function, and a self-context reference drops the parent class.
	if (Function == nullptr)
	{
		Reset();
		return;
	}
	MemberName = Function->GetFName();
	MemberGuid = FGuid();
	bSelfContext = bIsConsideredSelfContext;
	MemberParent = bIsConsideredSelfContext ? nullptr : (UObject*)Function->GetOuterUClass();
}

void FMemberReference::SetDirect(FName InMemberName, const FGuid& InMemberGuid, UClass* InMemberParentClass, bool bIsConsideredSelfContext)
{
	MemberName = InMemberName;
	MemberGuid = InMemberGuid;
	bSelfContext = bIsConsideredSelfContext;
	MemberParent = InMemberParentClass;
}

UClass* FMemberReference::GetMemberParentClass() const
{
	return Cast<UClass>(MemberParent);
}

UClass* FMemberReference::GetMemberParentClass(UClass* SelfScope) const
{
	// Self-context references and external ones with no parent both fall back to SelfScope.
	// Otherwise the parent is used only if it casts to UClass.
	return bSelfContext || MemberParent == nullptr ? SelfScope : GetMemberParentClass();
}

FString FMemberReference::GetMemberParentName(UClass* SelfScope) const
{
	// A parent that is not resolved but still holds a path is named from that path, so a name is
	// still returned when the class itself is missing.
	if (!bSelfContext && MemberParent == nullptr && MemberParent.GetUnresolvedPath().IsValid())
	{
		return MemberParent.GetReferenceName();
	}
	const UClass* Parent = GetMemberParentClass(SelfScope);
	return Parent ? Parent->GetName() : FString();
}

UFunction* FMemberReference::ResolveMemberFunction(UClass* SelfScope) const
{
	UClass* Scope = GetMemberParentClass(SelfScope);
	// Returns null when no scope class is found. Otherwise the lookup uses MemberName alone, and
	// the guid plays no part.
	return Scope ? Scope->FindFunctionByName(MemberName) : nullptr;
}

FProperty* FMemberReference::ResolveMemberProperty(UClass* SelfScope) const
{
	UClass* Scope = GetMemberParentClass(SelfScope);
	return Scope ? Scope->FindPropertyByName(MemberName) : nullptr;
}
