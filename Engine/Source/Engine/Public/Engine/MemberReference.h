#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/ResolvableObjectPtr.h"
#include "UObject/UnrealType.h"

/**
 * A reference from a node to a function, event, variable or delegate: the owning class (or
 * nothing for a member of the node's own Blueprint, bSelfContext), the member's name and,
 * for Blueprint members, its GUID.
 */
struct FMemberReference
{
	DECLARE_STRUCT(FMemberReference)

	/** A parent the project lacks (a library of a plugin this editor lacks, a missing Blueprint) keeps the path its text named. */
	TResolvableObjectPtr<UObject> MemberParent;
	FString MemberScope;
	FName MemberName;
	FGuid MemberGuid;
	bool bSelfContext = false;
	bool bWasDeprecated = false;

	void SetExternalMember(FName InMemberName, UClass* InMemberParentClass, const FGuid& InMemberGuid = FGuid());
	void SetSelfMember(FName InMemberName, const FGuid& InMemberGuid = FGuid());
	void SetFromField(const UFunction* Function, bool bIsConsideredSelfContext);
	/** Names a member of the class the node is compiled into (no parent recorded). */
	void SetDirect(FName InMemberName, const FGuid& InMemberGuid, UClass* InMemberParentClass, bool bIsConsideredSelfContext);

	FName GetMemberName() const { return MemberName; }
	FGuid GetMemberGuid() const { return MemberGuid; }
	bool IsSelfContext() const { return bSelfContext; }
	/** A local variable of the function MemberScope names. */
	bool IsLocalScope() const { return !MemberScope.IsEmpty(); }
	UClass* GetMemberParentClass() const;
	/** The parent class, or SelfScope when the reference is self-context. */
	UClass* GetMemberParentClass(UClass* SelfScope) const;
	/** The parent's name for a message: the class, the missing class the text named, or SelfScope's. */
	FString GetMemberParentName(UClass* SelfScope) const;
	/** Finds the function in the parent class, or in SelfScope (and its supers) for self-context references. */
	UFunction* ResolveMemberFunction(UClass* SelfScope) const;
	FProperty* ResolveMemberProperty(UClass* SelfScope) const;
	void Reset() { *this = FMemberReference(); }
	bool operator==(const FMemberReference& Other) const
	{
		return MemberParent == Other.MemberParent && MemberName == Other.MemberName && MemberGuid == Other.MemberGuid && bSelfContext == Other.bSelfContext;
	}
};
