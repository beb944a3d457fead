/*
 * Factories that create Blueprints, Anim Blueprints and animation assets. Each class registers its
 * reflected fields in StaticRegisterFields, sets SupportedClass in its constructor, and in
 * FactoryCreateNew checks its inputs before creating anything. On a failed check it reports the
 * reason through ReportFailure and returns null. All animation assets go through
 * MakeAnimationAsset, which refuses to create an asset without a skeleton. Montages and composites
 * take the skeleton of SourceAnimation when it has one, and macros generate the factories that
 * need only a skeleton.
 */
#include "Factories/AnimBlueprintFactory.h"
#include "Factories/AnimationAssetFactories.h"
#include "Factories/BlueprintFactory.h"

#include "Animation/AimOffsetBlendSpace.h"
#include "Animation/AimOffsetBlendSpace1D.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimComposite.h"
#include "Animation/AnimInstance.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMesh.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FeedbackContext.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

// A log category local to this file, used when a factory cannot create its asset.
DEFINE_LOG_CATEGORY_STATIC(LogFactories, Log, All);

namespace
{
	/** Where a factory says why it made nothing: the caller's device, else the log. */
	void ReportFailure(FFeedbackContext* Warn, const FString& Message)
	{
		// Warn is optional. With a device the message is written twice, once to the device as an
		// error and always to the log as a warning.
		if (Warn)
		{
			Warn->Logf(ELogVerbosity::Error, TEXT("%s"), *Message);
		}
		UE_LOG(LogFactories, Warning, TEXT("%s"), *Message);
	}

	// The helper gives the property the class its pointer is limited to, which the member-pointer
	// R.Property calls do not take; the offset places it within the object.
	void AddObjectProperty(FClassRegistrar& R, const TCHAR* Name, UClass* PropertyClass, int32 Offset)
	{
		R.AddProperty(new FObjectProperty(R.GetStruct(), FName(Name), PropertyClass), Offset);
	}

	// Registers a property that holds a class, with MetaClass as the base that class must derive
	// from.
	void AddClassProperty(FClassRegistrar& R, const TCHAR* Name, UClass* MetaClass, int32 Offset)
	{
		R.AddProperty(new FClassProperty(R.GetStruct(), FName(Name), MetaClass), Offset);
	}

	/** The skeleton an animation asset factory works for; null (reported) when it has none. */
	USkeleton* RequireSkeleton(USkeleton* Skeleton, const UClass* AssetClass, FFeedbackContext* Warn)
	{
		// Skeleton is returned unchanged, so callers test the result instead of checking the
		// pointer a second time.
		if (Skeleton == nullptr)
		{
			ReportFailure(Warn, FString::Printf(TEXT("Could not create %s: it needs a target skeleton."), *AssetClass->GetName()));
		}
		return Skeleton;
	}

	template <typename TAsset>
	TAsset* MakeAnimationAsset(USkeleton* Skeleton, UObject* InParent, FName InName, EObjectFlags Flags, FFeedbackContext* Warn)
	{
		// The skeleton is checked first, so no object is created, and nothing is left in InParent,
		// when there is none.
		if (!RequireSkeleton(Skeleton, TAsset::StaticClass(), Warn))
		{
			return nullptr;
		}
		// The asset is created with TAsset's own class and then bound to the skeleton.
		TAsset* Asset = NewObject<TAsset>(InParent, TAsset::StaticClass(), InName, Flags);
		Asset->SetSkeleton(Skeleton);
		return Asset;
	}

	FAnimSegment SegmentOf(UAnimSequence* Sequence)
	{
		FAnimSegment Segment;
		// The segment refers to the whole sequence, with the flag passed as true.
		Segment.SetAnimReference(Sequence, true);
		return Segment;
	}
}

using UE::CoreUObject::Private::MemberOffset;

// Blueprints

IMPLEMENT_CLASS(UBlueprintFactory, TEXT("/Script/UnrealEd"), CLASS_None)
void UBlueprintFactory::StaticRegisterFields(FClassRegistrar& R)
{
	// The UObject metaclass lets any class be chosen here; FactoryCreateNew does the filtering.
	AddClassProperty(R, TEXT("ParentClass"), UObject::StaticClass(), MemberOffset(&UBlueprintFactory::ParentClass));
	R.Property(TEXT("BlueprintType"), &UBlueprintFactory::BlueprintType);
	R.Property(TEXT("bSkipClassPicker"), &UBlueprintFactory::bSkipClassPicker);
}

UBlueprintFactory::UBlueprintFactory()
{
	SupportedClass = UBlueprint::StaticClass();
	// The default parent is looked up by path; if the lookup finds nothing, ParentClass stays null
	// and FactoryCreateNew refuses to create a Blueprint.
	ParentClass = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
}

UObject* UBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	// Forwards with NAME_None as the calling context.
	return FactoryCreateNew(InClass, InParent, InName, Flags, Context, Warn, NAME_None);
}

UObject* UBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext)
{
	(void)InClass;
	(void)Flags;
	(void)Context;
	// Rejects a missing parent, a parent marked deprecated, replaced or const, and any Blueprint
	// class used as a parent.
	if (ParentClass == nullptr || ParentClass->HasAnyClassFlags(CLASS_Deprecated | CLASS_NewerVersionExists | CLASS_Const) || ParentClass->IsChildOf(UBlueprint::StaticClass()))
	{
		// The message shows "(null)" when no parent class is set.
		ReportFailure(Warn, FString::Printf(TEXT("Cannot create a blueprint based on the class '%s'."), ParentClass ? *ParentClass->GetName() : TEXT("(null)")));
		return nullptr;
	}
	return FKismetEditorUtilities::CreateBlueprint(ParentClass, InParent, InName, BlueprintType, UBlueprint::StaticClass(), UBlueprintGeneratedClass::StaticClass(), CallingContext);
}

IMPLEMENT_CLASS(UAnimBlueprintFactory, TEXT("/Script/UnrealEd"), CLASS_None)
void UAnimBlueprintFactory::StaticRegisterFields(FClassRegistrar& R)
{
	// The picker is limited to UAnimInstance and its subclasses.
	AddClassProperty(R, TEXT("ParentClass"), UAnimInstance::StaticClass(), MemberOffset(&UAnimBlueprintFactory::ParentClass));
	R.Property(TEXT("BlueprintType"), &UAnimBlueprintFactory::BlueprintType);
	AddObjectProperty(R, TEXT("TargetSkeleton"), USkeleton::StaticClass(), MemberOffset(&UAnimBlueprintFactory::TargetSkeleton));
	AddObjectProperty(R, TEXT("PreviewSkeletalMesh"), USkeletalMesh::StaticClass(), MemberOffset(&UAnimBlueprintFactory::PreviewSkeletalMesh));
	R.Property(TEXT("bTemplate"), &UAnimBlueprintFactory::bTemplate);
}

UAnimBlueprintFactory::UAnimBlueprintFactory()
{
	SupportedClass = UAnimBlueprint::StaticClass();
	ParentClass = UAnimInstance::StaticClass();
}

UObject* UAnimBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	return FactoryCreateNew(InClass, InParent, InName, Flags, Context, Warn, NAME_None);
}

UObject* UAnimBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext)
{
	(void)InClass;
	(void)Flags;
	(void)Context;
	// The descent is checked again here, because ParentClass can be set without going through the
	// picker.
	if (ParentClass == nullptr || !ParentClass->IsChildOf(UAnimInstance::StaticClass()))
	{
		ReportFailure(Warn, FString::Printf(TEXT("Cannot create an Anim Blueprint based on the class '%s'."), ParentClass ? *ParentClass->GetName() : TEXT("(null)")));
		return nullptr;
	}
	// Only a template may have no skeleton; e.g. bTemplate false with TargetSkeleton null is
	// reported and returns null.
	if (TargetSkeleton == nullptr && !bTemplate)
	{
		ReportFailure(Warn, TEXT("Must specify a valid skeleton for the Anim Blueprint."));
		return nullptr;
	}
	// If CreateBlueprint returns nothing, or an object that is not a UAnimBlueprint, the Cast
	// gives null, which is returned without a report.
	UAnimBlueprint* Blueprint = Cast<UAnimBlueprint>(FKismetEditorUtilities::CreateBlueprint(ParentClass, InParent, InName, BlueprintType, UAnimBlueprint::StaticClass(), UAnimBlueprintGeneratedClass::StaticClass(), CallingContext));
	if (Blueprint)
	{
		// A template gets no skeleton even when TargetSkeleton is set.
		Blueprint->TargetSkeleton = bTemplate ? nullptr : TargetSkeleton;
		Blueprint->bIsTemplate = bTemplate;
	}
	return Blueprint;
}

// Animation assets

#define SORVAN_SKELETON_FACTORY_FIELDS(FactoryClass) \
	void FactoryClass::StaticRegisterFields(FClassRegistrar& R) \
	{ \
		AddObjectProperty(R, TEXT("TargetSkeleton"), USkeleton::StaticClass(), MemberOffset(&FactoryClass::TargetSkeleton)); \
	}

// The macro that follows registers TargetSkeleton as the factory's only field.
IMPLEMENT_CLASS(UAnimSequenceFactory, TEXT("/Script/UnrealEd"), CLASS_None)
SORVAN_SKELETON_FACTORY_FIELDS(UAnimSequenceFactory)
UAnimSequenceFactory::UAnimSequenceFactory()
{
	SupportedClass = UAnimSequence::StaticClass();
}

UObject* UAnimSequenceFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)InClass;
	(void)Context;
	// MakeAnimationAsset reports the missing skeleton itself.
	return MakeAnimationAsset<UAnimSequence>(TargetSkeleton, InParent, InName, Flags, Warn);
}

IMPLEMENT_CLASS(UAnimMontageFactory, TEXT("/Script/UnrealEd"), CLASS_None)
void UAnimMontageFactory::StaticRegisterFields(FClassRegistrar& R)
{
	AddObjectProperty(R, TEXT("TargetSkeleton"), USkeleton::StaticClass(), MemberOffset(&UAnimMontageFactory::TargetSkeleton));
	AddObjectProperty(R, TEXT("SourceAnimation"), UAnimSequence::StaticClass(), MemberOffset(&UAnimMontageFactory::SourceAnimation));
}

UAnimMontageFactory::UAnimMontageFactory()
{
	SupportedClass = UAnimMontage::StaticClass();
}

UObject* UAnimMontageFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)InClass;
	(void)Context;
	// The source animation's skeleton wins; TargetSkeleton is used only when there is no source or
	// the source has no skeleton.
	USkeleton* Skeleton = SourceAnimation && SourceAnimation->GetSkeleton() ? SourceAnimation->GetSkeleton() : TargetSkeleton;
	UAnimMontage* Montage = MakeAnimationAsset<UAnimMontage>(Skeleton, InParent, InName, Flags, Warn);
	if (Montage == nullptr)
	{
		return nullptr;
	}
	// Every montage gets a DefaultSlot track, which stays empty when there is no source animation.
	FSlotAnimationTrack& Track = Montage->AddSlot(FName(TEXT("DefaultSlot")));
	if (SourceAnimation)
	{
		Track.AnimTrack.AnimSegments.Add(SegmentOf(SourceAnimation));
		// Segments are laid out again after the new one is added.
		Track.AnimTrack.LayoutSegments();
	}
	// Every montage gets one section named Default at time 0.
	Montage->AddAnimCompositeSection(FName(TEXT("Default")), 0.0f);
	return Montage;
}

IMPLEMENT_CLASS(UAnimCompositeFactory, TEXT("/Script/UnrealEd"), CLASS_None)
void UAnimCompositeFactory::StaticRegisterFields(FClassRegistrar& R)
{
	AddObjectProperty(R, TEXT("TargetSkeleton"), USkeleton::StaticClass(), MemberOffset(&UAnimCompositeFactory::TargetSkeleton));
	AddObjectProperty(R, TEXT("SourceAnimation"), UAnimSequence::StaticClass(), MemberOffset(&UAnimCompositeFactory::SourceAnimation));
}

UAnimCompositeFactory::UAnimCompositeFactory()
{
	SupportedClass = UAnimComposite::StaticClass();
}

UObject* UAnimCompositeFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)InClass;
	(void)Context;
	USkeleton* Skeleton = SourceAnimation && SourceAnimation->GetSkeleton() ? SourceAnimation->GetSkeleton() : TargetSkeleton;
	UAnimComposite* Composite = MakeAnimationAsset<UAnimComposite>(Skeleton, InParent, InName, Flags, Warn);
	// Without a source the composite is returned with an empty track; unlike a montage, it gets no
	// slot or section.
	if (Composite && SourceAnimation)
	{
		Composite->AnimationTrack.AnimSegments.Add(SegmentOf(SourceAnimation));
		Composite->AnimationTrack.LayoutSegments();
	}
	return Composite;
}

// Expands to the class implementation, the TargetSkeleton field registration, a constructor
// setting SupportedClass, and a FactoryCreateNew that needs TargetSkeleton, for one factory and
// asset class pair.
#define SORVAN_BLEND_SPACE_FACTORY(FactoryClass, AssetClass) \
	IMPLEMENT_CLASS(FactoryClass, TEXT("/Script/UnrealEd"), CLASS_None) \
	SORVAN_SKELETON_FACTORY_FIELDS(FactoryClass) \
	FactoryClass::FactoryClass() \
	{ \
		SupportedClass = AssetClass::StaticClass(); \
	} \
	UObject* FactoryClass::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) \
	{ \
		(void)InClass; \
		(void)Context; \
		return MakeAnimationAsset<AssetClass>(TargetSkeleton, InParent, InName, Flags, Warn); \
	}

// Each line defines one complete factory; the four differ only in the asset class they create.
SORVAN_BLEND_SPACE_FACTORY(UBlendSpaceFactoryNew, UBlendSpace)
SORVAN_BLEND_SPACE_FACTORY(UBlendSpaceFactory1D, UBlendSpace1D)
SORVAN_BLEND_SPACE_FACTORY(UAimOffsetBlendSpaceFactoryNew, UAimOffsetBlendSpace)
SORVAN_BLEND_SPACE_FACTORY(UAimOffsetBlendSpaceFactory1D, UAimOffsetBlendSpace1D)
