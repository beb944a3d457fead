/*
 * Creates the eight animation asset kinds for the create-asset route. CreateAnimationAsset looks
 * the kind up in a table of factory and asset classes, then reads and checks the skeleton. Inside
 * one editor transaction it makes the factory, fills the factory's fields from the request and
 * hands it to the asset tools. Any refusal cancels the transaction, and a failed creation also
 * discards the half-made package, before an error is returned. On success the reply names the
 * asset, its skeleton and a next-step hint, and SaveAndReport saves it.
 */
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
#include "Dom/JsonObject.h"
#include "Factories/AnimBlueprintFactory.h"
#include "Factories/AnimationAssetFactories.h"
#include "Misc/PackageName.h"
#include "ScopedTransaction.h"
#include "Templates/Casts.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Shell/SorvanixAutoSave.h"
#include "SorvanixClassLookup.h"
#include "SorvanixCreateAsset.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Next-step text shared by the four blend-space kinds.
	const TCHAR* const BlendSpaceNextStep = TEXT("Configure axes (set_axis) then place samples (add_sample) with manage_animation.");

	/** One animation kind: its factory, the class it makes and the text that ends its message. */
	struct FAnimationKind
	{
		const TCHAR* Name;
		// Stored as functions rather than UClass pointers, so the static table holds no class
		// pointer and each StaticClass call happens only when a kind is created.
		UClass* (*FactoryClass)();
		UClass* (*AssetClass)();
		const TCHAR* NextStep;
	};

	template <class T>
	UClass* ClassOf()
	{
		return T::StaticClass();
	}

	// The names match the Animation rows of the dispatcher's kind table, so every kind the
	// dispatcher passes is found here.
	const FAnimationKind AnimationKinds[] = {
		{TEXT("AnimBlueprint"), &ClassOf<UAnimBlueprintFactory>, &ClassOf<UAnimBlueprint>, TEXT("Author its AnimGraph with read_blueprint/write_blueprint/insert_node and manage_state_machine (discover_tools \"blueprint_tools\").")},
		{TEXT("AnimMontage"), &ClassOf<UAnimMontageFactory>, &ClassOf<UAnimMontage>, TEXT("Edit with manage_animation: add_slot_track, add_segment, add_section, set_sync_group, add_notify.")},
		{TEXT("AnimComposite"), &ClassOf<UAnimCompositeFactory>, &ClassOf<UAnimComposite>, TEXT("Edit with manage_animation: add_segment, add_notify.")},
		{TEXT("BlendSpace"), &ClassOf<UBlendSpaceFactoryNew>, &ClassOf<UBlendSpace>, BlendSpaceNextStep},
		{TEXT("BlendSpace1D"), &ClassOf<UBlendSpaceFactory1D>, &ClassOf<UBlendSpace1D>, BlendSpaceNextStep},
		{TEXT("AimOffsetBlendSpace"), &ClassOf<UAimOffsetBlendSpaceFactoryNew>, &ClassOf<UAimOffsetBlendSpace>, BlendSpaceNextStep},
		{TEXT("AimOffsetBlendSpace1D"), &ClassOf<UAimOffsetBlendSpaceFactory1D>, &ClassOf<UAimOffsetBlendSpace1D>, BlendSpaceNextStep},
		{TEXT("AnimSequence"), &ClassOf<UAnimSequenceFactory>, &ClassOf<UAnimSequence>, TEXT("Empty 1-frame sequence. Add notifies with manage_animation (add_notify).")},
	};

	const FAnimationKind& FindAnimationKind(const FString& Kind)
	{
		for (const FAnimationKind& Row : AnimationKinds)
		{
			if (Kind == Row.Name)
			{
				return Row;
			}
		}
		// Unknown names fall back to AnimBlueprint; the create dispatcher only passes names listed
		// above.
		return AnimationKinds[0];
	}

	/** The skeleton the request names, or an error: not found, or required and missing. */
	TOptional<FAssetToolOutcome> ReadSkeleton(const FCreateAssetRequest& Request, bool bTemplate, USkeleton*& OutSkeleton)
	{
		const FString SkeletonText = SorvanixAssetArgs::GetText(Request.Args, TEXT("skeleton"));
		// A skeleton given together with template:true is still loaded and bound.
		if (!SkeletonText.IsEmpty())
		{
			OutSkeleton = Cast<USkeleton>(SorvanixAssetPaths::LoadAssetByPath(USkeleton::StaticClass(), SkeletonText));
			if (!OutSkeleton)
			{
				return FAssetToolOutcome::Error(404, TEXT("SKELETON_NOT_FOUND"), FString::Printf(TEXT("Could not load skeleton: '%s'"), *SkeletonText),
					{TEXT("Pass 'skeleton' as the full path to a USkeleton asset, e.g. /Game/Anim/SK_Hero_Skeleton"), TEXT("Use search_assets with class_filter=\"Skeleton\" to find one")});
			}
		}
		else if (!bTemplate)
		{
			// Only AnimBlueprint can be a template, so every other kind reaches this error when no
			// skeleton is given.
			const bool bBlueprint = Request.AssetType == TEXT("AnimBlueprint");
			return FAssetToolOutcome::Error(400, TEXT("SKELETON_REQUIRED"), FString::Printf(TEXT("'skeleton' is required for %s"), *Request.AssetType),
				{TEXT("Pass 'skeleton' as the path to a USkeleton asset"), bBlueprint ? TEXT("Or set template:true for a skeleton-agnostic Anim Blueprint") : TEXT("All animation assets bind to a skeleton")});
		}
		// Empty means accepted; OutSkeleton is null only for a template Blueprint given no
		// skeleton.
		return {};
	}

	/** Sets the kind's factory fields; an error when the parent or the source animation is refused. */
	TOptional<FAssetToolOutcome> ConfigureFactory(const FCreateAssetRequest& Request, UFactory* Factory, USkeleton* Skeleton, bool bTemplate)
	{
		if (UAnimBlueprintFactory* Blueprint = Cast<UAnimBlueprintFactory>(Factory))
		{
			// The default parent, AnimInstance, resolves through the /Script/Engine prefix.
			const FString ParentName = SorvanixAssetArgs::GetTextOr(Request.Args, TEXT("parent_class"), TEXT("AnimInstance"));
			UClass* Parent = ResolveClassByName(ParentName);
			if (!Parent)
			{
				return FAssetToolOutcome::Error(404, TEXT("PARENT_CLASS_NOT_FOUND"), FString::Printf(TEXT("Could not resolve parent class: '%s'"), *ParentName),
					{TEXT("Use inspect_class to verify the class exists"), TEXT("Omit parent_class to use AnimInstance")});
			}
			// IsChildOf is true for AnimInstance itself, so the default passes.
			if (!Parent->IsChildOf(UAnimInstance::StaticClass()))
			{
				return FAssetToolOutcome::Error(400, TEXT("PARENT_CLASS_INVALID"), FString::Printf(TEXT("Anim Blueprint parent '%s' must derive from AnimInstance"), *ParentName),
					{TEXT("Omit parent_class to use AnimInstance")});
			}
			Blueprint->BlueprintType = BPTYPE_Normal;
			Blueprint->ParentClass = Parent;
			Blueprint->TargetSkeleton = Skeleton;
			Blueprint->bTemplate = bTemplate;
			return {};
		}
		UAnimSequence* Source = nullptr;
		// Only montages and composites read source_animation; the other kinds ignore it.
		const bool bTakesSource = Factory->IsA<UAnimMontageFactory>() || Factory->IsA<UAnimCompositeFactory>();
		const FString SourceText = bTakesSource ? SorvanixAssetArgs::GetText(Request.Args, TEXT("source_animation")) : FString();
		if (!SourceText.IsEmpty())
		{
			Source = Cast<UAnimSequence>(SorvanixAssetPaths::LoadAssetByPath(UAnimSequence::StaticClass(), SourceText));
			if (!Source)
			{
				return FAssetToolOutcome::Error(404, TEXT("SOURCE_ANIM_NOT_FOUND"), FString::Printf(TEXT("Could not load source_animation: '%s'"), *SourceText));
			}
			// Skeleton is non-null here: only an AnimBlueprint can skip it, and that kind returned
			// above. A source animation without a skeleton skips the compatibility check.
			if (Source->GetSkeleton() && !Skeleton->IsCompatibleForEditor(Source->GetSkeleton()))
			{
				return FAssetToolOutcome::Error(400, TEXT("SKELETON_MISMATCH"), FString::Printf(TEXT("source_animation '%s' uses an incompatible skeleton"), *SourceText));
			}
		}
		// Each factory class has its own TargetSkeleton field, hence one branch per class.
		if (UAnimMontageFactory* Montage = Cast<UAnimMontageFactory>(Factory))
		{
			Montage->TargetSkeleton = Skeleton;
			Montage->SourceAnimation = Source;
		}
		else if (UAnimCompositeFactory* Composite = Cast<UAnimCompositeFactory>(Factory))
		{
			Composite->TargetSkeleton = Skeleton;
			Composite->SourceAnimation = Source;
		}
		else if (UBlendSpaceFactoryNew* BlendSpace = Cast<UBlendSpaceFactoryNew>(Factory)) BlendSpace->TargetSkeleton = Skeleton;
		else if (UBlendSpaceFactory1D* BlendSpace1D = Cast<UBlendSpaceFactory1D>(Factory)) BlendSpace1D->TargetSkeleton = Skeleton;
		else if (UAimOffsetBlendSpaceFactoryNew* AimOffset = Cast<UAimOffsetBlendSpaceFactoryNew>(Factory)) AimOffset->TargetSkeleton = Skeleton;
		else if (UAimOffsetBlendSpaceFactory1D* AimOffset1D = Cast<UAimOffsetBlendSpaceFactory1D>(Factory)) AimOffset1D->TargetSkeleton = Skeleton;
		else if (UAnimSequenceFactory* Sequence = Cast<UAnimSequenceFactory>(Factory)) Sequence->TargetSkeleton = Skeleton;
		return {};
	}
}

namespace SorvanixCreateKinds
{
	FAssetToolOutcome CreateAnimationAsset(const FCreateAssetRequest& Request, const FString& KindName)
	{
		const FAnimationKind& Kind = FindAnimationKind(KindName);
		// template is honoured only for AnimBlueprint; for any other kind it is ignored even when
		// true.
		const bool bTemplate = KindName == TEXT("AnimBlueprint") && SorvanixAssetArgs::GetBool(Request.Args, TEXT("template"), false);
		USkeleton* Skeleton = nullptr;
		if (TOptional<FAssetToolOutcome> Refused = ReadSkeleton(Request, bTemplate, Skeleton))
		{
			return *Refused;
		}

		// Dirtied is made before the transaction and the factory, and is passed to SaveAndReport
		// once the asset exists.
		SorvanixAutoSave::FDirtiedPackages Dirtied;
		FScopedTransaction Transaction(FText::FromString(TEXT("Sorvan: Create Animation Asset")));
		UFactory* Factory = NewFactory(Kind.FactoryClass());
		if (TOptional<FAssetToolOutcome> Refused = ConfigureFactory(Request, Factory, Skeleton, bTemplate))
		{
			// Cancelled before returning, so the transaction records nothing for a refused
			// request.
			Transaction.Cancel();
			return *Refused;
		}
		UObject* Asset = CreateWithAssetTools(Request, Kind.AssetClass(), Factory);
		if (!Asset)
		{
			Transaction.Cancel();
			// Any package already made under the target path is discarded, so a half-made asset
			// does not remain in memory or in the registry.
			DiscardCreatedPackage(Request.PackagePath);
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), FString::Printf(TEXT("Failed to create %s asset"), *Request.AssetType), {TEXT("Check the output log for details")});
		}
		Asset->MarkPackageDirty();

		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("asset_path"), Request.ObjectPath());
		Data->SetStringField(TEXT("asset_type"), Request.AssetType);
		if (Skeleton)
		{
			Data->SetStringField(TEXT("skeleton"), Skeleton->GetPathName());
		}
		if (bTemplate)
		{
			Data->SetBoolField(TEXT("template"), true);
		}
		// Example: a BlendSpace named BS_Walk reads "Created BlendSpace 'BS_Walk'. Configure axes
		// (set_axis) then …", with the type in the caller's own spelling.
		Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Created %s '%s'. %s"), *Request.AssetType, *Request.Name, Kind.NextStep));
		SorvanixEditing::SaveAndReport(Asset, Dirtied, *Data);
		return FAssetToolOutcome::Success(Data);
	}
}
