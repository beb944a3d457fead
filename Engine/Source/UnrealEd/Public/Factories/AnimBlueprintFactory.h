#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "Factories/Factory.h"

class USkeleton;
class USkeletalMesh;

/** Makes an Animation Blueprint for TargetSkeleton (or a template one without a skeleton). */
class UAnimBlueprintFactory : public UFactory
{
	DECLARE_CLASS(UAnimBlueprintFactory, UFactory)
public:
	UAnimBlueprintFactory();

	/** An AnimInstance class (AnimInstance itself unless told otherwise). */
	UClass* ParentClass = nullptr;
	EBlueprintType BlueprintType = BPTYPE_Normal;
	USkeleton* TargetSkeleton = nullptr;
	USkeletalMesh* PreviewSkeletalMesh = nullptr;
	/** Skeleton-independent (a template): TargetSkeleton may be empty then. */
	bool bTemplate = false;

	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext) override;
};
