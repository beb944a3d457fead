#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

class USkeleton;
class UAnimSequence;

/** The animation asset factories: each needs the skeleton its asset animates. */
class UAnimSequenceFactory : public UFactory
{
	DECLARE_CLASS(UAnimSequenceFactory, UFactory)
public:
	UAnimSequenceFactory();
	USkeleton* TargetSkeleton = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A montage with a "DefaultSlot" track (holding SourceAnimation when given) and a "Default" section. */
class UAnimMontageFactory : public UFactory
{
	DECLARE_CLASS(UAnimMontageFactory, UFactory)
public:
	UAnimMontageFactory();
	USkeleton* TargetSkeleton = nullptr;
	/** Its skeleton is used when TargetSkeleton is empty. */
	UAnimSequence* SourceAnimation = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A composite whose track holds SourceAnimation when given. */
class UAnimCompositeFactory : public UFactory
{
	DECLARE_CLASS(UAnimCompositeFactory, UFactory)
public:
	UAnimCompositeFactory();
	USkeleton* TargetSkeleton = nullptr;
	UAnimSequence* SourceAnimation = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A two-axis blend space. */
class UBlendSpaceFactoryNew : public UFactory
{
	DECLARE_CLASS(UBlendSpaceFactoryNew, UFactory)
public:
	UBlendSpaceFactoryNew();
	USkeleton* TargetSkeleton = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A one-axis blend space. */
class UBlendSpaceFactory1D : public UFactory
{
	DECLARE_CLASS(UBlendSpaceFactory1D, UFactory)
public:
	UBlendSpaceFactory1D();
	USkeleton* TargetSkeleton = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A two-axis aim offset. */
class UAimOffsetBlendSpaceFactoryNew : public UFactory
{
	DECLARE_CLASS(UAimOffsetBlendSpaceFactoryNew, UFactory)
public:
	UAimOffsetBlendSpaceFactoryNew();
	USkeleton* TargetSkeleton = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A one-axis aim offset. */
class UAimOffsetBlendSpaceFactory1D : public UFactory
{
	DECLARE_CLASS(UAimOffsetBlendSpaceFactory1D, UFactory)
public:
	UAimOffsetBlendSpaceFactory1D();
	USkeleton* TargetSkeleton = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};
