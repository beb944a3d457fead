/*
 * Implements the collision and animation actions for component templates, plus exported helpers,
 * one of which, SkeletalMeshAnimationToJson, the property actions also call. set_collision reads
 * the profile, collision_enabled, object_type and responses keys. It maps each word to a byte by
 * its position in a fixed list and applies it by calling the engine's collision setters by name
 * through CallFunction. The animation code reads and writes AnimationMode, AnimClass and
 * AnimationData.AnimToPlay through reflection. get_animation reports them as JSON, while
 * set_animation validates every requested change into an FAnimRequest before applying any. Once
 * the template is found, each refusal calls DiscardCreatedOverride.
 */
#include "SorvanixManageComponents.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimInstance.h"
#include "Animation/AnimationAsset.h"
#include "Animation/Skeleton.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "Engine/SkeletalMesh.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using SorvanixStructure::FOperation;
using namespace SorvanixComponentActions;

namespace
{
	const TCHAR* const SkinnedMeshComponentPath = TEXT("/Script/Engine.SkinnedMeshComponent");
	const TCHAR* const SkeletalMeshComponentPath = TEXT("/Script/Engine.SkeletalMeshComponent");
	// Order matters: a name's position is the AnimationMode byte, used both when parsing and when
	// reporting the mode.
	const TCHAR* const AnimationModeNames[] = {TEXT("AnimationBlueprint"), TEXT("AnimationSingleNode"), TEXT("AnimationCustomMode")};

	/** Text without an optional prefix (letter case ignored), lower-cased. */
	FString StripPrefix(const FString& Text, const TCHAR* Prefix)
	{
		// E.g. "ECC_Pawn" and "Pawn" both become "pawn"; the prefix test ignores case.
		return (Text.StartsWith(Prefix, ESearchCase::IgnoreCase) ? Text.Mid(FCString::Strlen(Prefix)) : Text).ToLower();
	}

	bool ParseWord(const FString& Word, std::initializer_list<const TCHAR*> Names, uint8& Out)
	{
		// The result is the word's position in Names, e.g. "block" in {ignore, overlap, block}
		// gives 2; Out is left untouched when nothing matches.
		uint8 Value = 0;
		for (const TCHAR* Name : Names)
		{
			if (Word.Equals(Name, ESearchCase::IgnoreCase))
			{
				Out = Value;
				return true;
			}
			++Value;
		}
		return false;
	}

	template <typename TProperty>
	TProperty* FindField(const UObject* Object, const TCHAR* Name)
	{
		// A null object or a property of a different kind both give null, so callers need only one
		// check.
		return Object ? CastField<TProperty>(Object->GetClass()->FindPropertyByName(FName(Name))) : nullptr;
	}

	UObject* GetObjectField(const UObject* Object, const TCHAR* Name)
	{
		const FObjectPropertyBase* Property = FindField<FObjectPropertyBase>(Object, Name);
		return Property ? Property->GetObjectPropertyValue_InContainer(Object) : nullptr;
	}

	/** The single-node animation asset: AnimationData.AnimToPlay. */
	const FObjectPropertyBase* FindAnimToPlay(UObject* Component, void*& OutContainer)
	{
		// OutContainer is the AnimationData struct inside the component, the memory AnimToPlay is
		// read from and written through; both results are null when the component has no
		// AnimationData.
		const FStructProperty* Data = FindField<FStructProperty>(Component, TEXT("AnimationData"));
		OutContainer = Data ? Data->ContainerPtrToValuePtr<void>(Component) : nullptr;
		return Data ? CastField<FObjectPropertyBase>(Data->Struct->FindPropertyByName(FName(TEXT("AnimToPlay")))) : nullptr;
	}

	UObject* GetAnimToPlay(UObject* Component)
	{
		void* Container = nullptr;
		const FObjectPropertyBase* Property = FindAnimToPlay(Component, Container);
		return Property ? Property->GetObjectPropertyValue_InContainer(Container) : nullptr;
	}

	void SetAnimToPlay(UObject* Component, UObject* Asset)
	{
		void* Container = nullptr;
		if (const FObjectPropertyBase* Property = FindAnimToPlay(Component, Container))
		{
			Property->SetObjectPropertyValue_InContainer(Container, Asset);
		}
	}

	USkeleton* GetComponentSkeleton(const UObject* Component)
	{
		// No mesh means no skeleton, which makes the later compatibility checks skip themselves.
		const USkeletalMesh* Mesh = Cast<USkeletalMesh>(GetObjectField(Component, TEXT("SkeletalMeshAsset")));
		return Mesh ? Mesh->GetSkeleton() : nullptr;
	}

	void SetNativeByte(UObject* Template, const TCHAR* Function, const TCHAR* Param, uint8 Value)
	{
		// A byte parameter found by name is filled before the call; nothing is read after it.
		CallFunction(Template, Function, [Param, Value](const UFunction& Called, uint8* Parms)
			{
				if (const FByteProperty* Property = CastField<FByteProperty>(Called.FindPropertyByName(FName(Param))))
				{
					Property->SetPropertyValue_InContainer(Parms, Value);
				}
			}, [](const UFunction&, uint8*) {});
	}

	void SetResponseToChannel(UObject* Template, uint8 Channel, uint8 Response)
	{
		CallFunction(Template, TEXT("SetCollisionResponseToChannel"), [Channel, Response](const UFunction& Called, uint8* Parms)
			{
				const FByteProperty* ChannelParam = CastField<FByteProperty>(Called.FindPropertyByName(FName(TEXT("Channel"))));
				const FByteProperty* ResponseParam = CastField<FByteProperty>(Called.FindPropertyByName(FName(TEXT("NewResponse"))));
				// Either both values are written or neither is, so the call never gets only one of
				// them set.
				if (ChannelParam && ResponseParam)
				{
					ChannelParam->SetPropertyValue_InContainer(Parms, Channel);
					ResponseParam->SetPropertyValue_InContainer(Parms, Response);
				}
			}, [](const UFunction&, uint8*) {});
	}

	void SetProfile(UObject* Template, const FString& Profile)
	{
		CallFunction(Template, TEXT("SetCollisionProfileName"), [&Profile](const UFunction& Called, uint8* Parms)
			{
				// Parameters are written from text, with bUpdateOverlaps always passed as True.
				SetParamText(Called, Parms, TEXT("InCollisionProfileName"), Profile);
				SetParamText(Called, Parms, TEXT("bUpdateOverlaps"), TEXT("True"));
			}, [](const UFunction&, uint8*) {});
	}

	/** Applies the collision keys in their order; returns the applied items, the refusals go to OutWarning. */
	TArray<FString> ApplyCollisionKeys(const FOperation& Operation, UObject* Template, FString& OutWarning)
	{
		TArray<FString> Applied;
		FString Profile;
		// The profile is applied first, so collision_enabled, object_type and responses below are
		// applied after whatever the profile sets.
		if (Operation.Keys.TryGetStringField(TEXT("profile"), Profile) && !Profile.IsEmpty())
		{
			SetProfile(Template, Profile);
			Applied.Add(FString::Printf(TEXT("profile=%s"), *Profile));
		}
		// Value is reused as the output of each parse.
		uint8 Value = 0;
		const FString Enabled = Operation.GetString(TEXT("collision_enabled"));
		// A key that is present but unparsable is not applied and only adds to OutWarning; the
		// other keys still apply.
		if (!Enabled.IsEmpty() && ParseCollisionEnabled(Enabled, Value))
		{
			SetNativeByte(Template, TEXT("SetCollisionEnabled"), TEXT("NewType"), Value);
			Applied.Add(TEXT("collision_enabled"));
		}
		else if (!Enabled.IsEmpty())
		{
			OutWarning += FString::Printf(TEXT("bad collision_enabled '%s'; "), *Enabled);
		}
		const FString ObjectType = Operation.GetString(TEXT("object_type"));
		if (!ObjectType.IsEmpty() && ParseCollisionChannel(ObjectType, Value))
		{
			SetNativeByte(Template, TEXT("SetCollisionObjectType"), TEXT("Channel"), Value);
			Applied.Add(TEXT("object_type"));
		}
		else if (!ObjectType.IsEmpty())
		{
			OutWarning += FString::Printf(TEXT("bad object_type '%s'; "), *ObjectType);
		}
		const TSharedPtr<FJsonObject>* Responses = nullptr;
		if (Operation.Keys.TryGetObjectField(TEXT("responses"), Responses) && Responses && Responses->IsValid())
		{
			// Each response entry is independent: a bad channel or response word, or a non-string
			// value that leaves ResponseText empty, adds a warning and the rest continue, e.g.
			// {"Pawn":"ECR_Block"} applies channel 2 with response 2 and is listed as
			// "Pawn=ECR_Block".
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Responses)->Values)
			{
				FString ResponseText;
				if (Entry.Value.IsValid())
				{
					Entry.Value->TryGetString(ResponseText);
				}
				uint8 Channel = 0;
				uint8 Response = 0;
				if (ParseCollisionChannel(Entry.Key, Channel) && ParseCollisionResponse(ResponseText, Response))
				{
					SetResponseToChannel(Template, Channel, Response);
					Applied.Add(FString::Printf(TEXT("%s=%s"), *Entry.Key, *ResponseText));
				}
				else
				{
					OutWarning += FString::Printf(TEXT("bad response %s=%s; "), *Entry.Key, *ResponseText);
				}
			}
		}
		return Applied;
	}

	/** The class to set from "anim_class", or a failure answered; OutClear when it is to be cleared. */
	struct FAnimRequest
	{
		// bClassGiven records whether anim_class was present as a string; bClearClass is set only
		// then, for empty text or "None".
		bool bClassGiven = false;
		bool bClearClass = false;
		// The resolved class to assign, null unless a non-clearing anim_class resolved.
		UClass* Class = nullptr;
		// The asset fields follow the same pattern for anim_to_play.
		bool bAssetGiven = false;
		bool bClearAsset = false;
		UObject* Asset = nullptr;
		bool bModeGiven = false;
		// An index into AnimationModeNames, meaningful only when bModeGiven is set.
		int32 Mode = 0;
	};

	bool IsClearWord(const FString& Text)
	{
		// An empty string or "None" in any case means the value is to be cleared.
		return Text.IsEmpty() || Text.Equals(TEXT("None"), ESearchCase::IgnoreCase);
	}

	bool ReadAnimClass(FOperation& Operation, const FString& Name, USkeleton* Skeleton, FAnimRequest& Request)
	{
		FString Text;
		Request.bClassGiven = Operation.Keys.TryGetStringField(TEXT("anim_class"), Text);
		// The assignment inside the condition sets bClearClass only when the key is present; a
		// missing or clearing key needs no resolution and passes.
		if (!Request.bClassGiven || (Request.bClearClass = IsClearWord(Text)))
		{
			return true;
		}
		UAnimBlueprint* AnimBlueprint = nullptr;
		Request.Class = ResolveAnimClass(Text, AnimBlueprint);
		if (Request.Class == nullptr)
		{
			return Operation.Fail(TEXT("ANIM_CLASS_NOT_FOUND"),
				FString::Printf(TEXT("Could not resolve anim_class '%s' to an Animation Blueprint (pass an ABP asset path like /Game/.../ABP_Hero)"), *Text));
		}
		USkeleton* Target = AnimBlueprint ? AnimBlueprint->TargetSkeleton : nullptr;
		// Compatibility is checked only when both the component's skeleton and the blueprint's
		// target skeleton are known; otherwise the class is accepted.
		if (Skeleton && Target && !Skeleton->IsCompatibleForEditor(Target))
		{
			return Operation.Fail(TEXT("SKELETON_MISMATCH"),
				FString::Printf(TEXT("Skeleton mismatch: Animation Blueprint '%s' targets skeleton '%s' but component '%s' uses skeleton '%s'. Pick an Animation Blueprint built for the compatible skeleton."),
					*Text, *Target->GetName(), *Name, *Skeleton->GetName()));
		}
		return true;
	}

	bool ReadAnimAsset(FOperation& Operation, const FString& Name, USkeleton* Skeleton, FAnimRequest& Request)
	{
		FString Text;
		Request.bAssetGiven = Operation.Keys.TryGetStringField(TEXT("anim_to_play"), Text);
		if (!Request.bAssetGiven || (Request.bClearAsset = IsClearWord(Text)))
		{
			return true;
		}
		// The load is cast to UAnimationAsset, so an asset of another type counts as not found.
		UAnimationAsset* Asset = Cast<UAnimationAsset>(SorvanixUtils::LoadAssetAtPath(UAnimationAsset::StaticClass(), Text));
		if (Asset == nullptr)
		{
			return Operation.Fail(TEXT("ANIM_ASSET_NOT_FOUND"), FString::Printf(TEXT("Could not load anim_to_play asset '%s'"), *Text));
		}
		USkeleton* AssetSkeleton = Asset->GetSkeleton();
		if (Skeleton && AssetSkeleton && !Skeleton->IsCompatibleForEditor(AssetSkeleton))
		{
			return Operation.Fail(TEXT("SKELETON_MISMATCH"),
				FString::Printf(TEXT("Skeleton mismatch: asset '%s' uses skeleton '%s' but component '%s' uses skeleton '%s'. Pick an animation built for the compatible skeleton."),
					*Text, *AssetSkeleton->GetName(), *Name, *Skeleton->GetName()));
		}
		Request.Asset = Asset;
		return true;
	}

	bool ReadAnimMode(FOperation& Operation, FAnimRequest& Request)
	{
		FString Text;
		Request.bModeGiven = Operation.Keys.TryGetStringField(TEXT("animation_mode"), Text);
		// A present but unknown mode fails; Mode stays 0 in that case because ParseAnimationMode
		// leaves it untouched.
		if (Request.bModeGiven && !ParseAnimationMode(Text, Request.Mode))
		{
			return Operation.Fail(TEXT("INVALID_VALUE"),
				FString::Printf(TEXT("Unknown animation_mode '%s' (expected AnimationBlueprint, AnimationSingleNode, or AnimationCustomMode)"), *Text));
		}
		return true;
	}

	void ApplyAnimRequest(UObject* Template, const FAnimRequest& Request)
	{
		// Modify precedes every write below, since they go straight into property memory.
		Template->Modify(true);
		// AnimClass is written only when the component class has that property and the request
		// sets or clears it.
		if (const FObjectPropertyBase* ClassProperty = FindField<FObjectPropertyBase>(Template, TEXT("AnimClass")); ClassProperty && (Request.bClearClass || Request.Class))
		{
			ClassProperty->SetObjectPropertyValue_InContainer(Template, Request.bClearClass ? nullptr : Request.Class);
		}
		if (Request.bClearAsset || Request.Asset)
		{
			SetAnimToPlay(Template, Request.bClearAsset ? nullptr : Request.Asset);
		}
		// An explicit mode wins; otherwise a new class implies mode 0 (AnimationBlueprint) and an
		// asset alone implies 1 (AnimationSingleNode), the class taking precedence when both are
		// given, while clearing never changes the mode.
		if (Request.bModeGiven)
		{
			SetAnimationModeProperty(Template, (uint8)Request.Mode);
		}
		else if (Request.Class || Request.Asset)
		{
			SetAnimationModeProperty(Template, Request.Class ? 0 : 1);
		}
	}
}

bool ParseCollisionChannel(const FString& Text, uint8& Out)
{
	// The list position is the byte passed to the engine setters, following the engine's collision
	// channel numbering from WorldStatic 0 to Destructible 7; any other channel name fails to
	// parse.
	return ParseWord(StripPrefix(Text, TEXT("ECC_")),
		{TEXT("worldstatic"), TEXT("worlddynamic"), TEXT("pawn"), TEXT("visibility"), TEXT("camera"), TEXT("physicsbody"), TEXT("vehicle"), TEXT("destructible")}, Out);
}

bool ParseCollisionEnabled(const FString& Text, uint8& Out)
{
	// E.g. "ECollisionEnabled::QueryOnly" strips to "queryonly" and gives 1.
	return ParseWord(StripPrefix(Text, TEXT("ECollisionEnabled::")), {TEXT("nocollision"), TEXT("queryonly"), TEXT("physicsonly"), TEXT("queryandphysics")}, Out);
}

bool ParseCollisionResponse(const FString& Text, uint8& Out)
{
	// Ignore, Overlap and Block map to 0, 1 and 2, with or without the ECR_ prefix.
	return ParseWord(StripPrefix(Text, TEXT("ECR_")), {TEXT("ignore"), TEXT("overlap"), TEXT("block")}, Out);
}

bool ParseAnimationMode(const FString& Text, int32& Out)
{
	uint8 Mode = 0;
	// Unlike the collision parsers, no prefix is stripped, so only the bare names match, in any
	// letter case.
	const bool bParsed = ParseWord(Text, {AnimationModeNames[0], AnimationModeNames[1], AnimationModeNames[2]}, Mode);
	// Out keeps its previous value when parsing fails.
	Out = bParsed ? Mode : Out;
	return bParsed;
}

void SetAnimationModeProperty(UObject* Component, uint8 Mode)
{
	const FProperty* Property = FindField<FProperty>(Component, TEXT("AnimationMode"));
	// The raw byte is written only when the property is one byte wide; no Modify happens here, and
	// ApplyAnimRequest calls it beforehand.
	if (Property && Property->GetElementSize() == 1)
	{
		*Property->ContainerPtrToValuePtr<uint8>(Component) = Mode;
	}
}

UClass* ResolveAnimClass(const FString& Text, UAnimBlueprint*& OutBlueprint)
{
	OutBlueprint = nullptr;
	if (Text.IsEmpty())
	{
		return nullptr;
	}
	// Resolution order: the text as an Animation Blueprint asset, then the same path with ".Name"
	// appended, e.g. "/Game/Anim/ABP_Hero" becomes "/Game/Anim/ABP_Hero.ABP_Hero", then the text
	// as a class path.
	UAnimBlueprint* Blueprint = Cast<UAnimBlueprint>(StaticLoadObject(UAnimBlueprint::StaticClass(), nullptr, *Text));
	int32 Slash = INDEX_NONE;
	if (Blueprint == nullptr && !Text.Contains(TEXT(".")) && Text.FindLastChar(TEXT('/'), Slash))
	{
		Blueprint = Cast<UAnimBlueprint>(StaticLoadObject(UAnimBlueprint::StaticClass(), nullptr, *FString::Printf(TEXT("%s.%s"), *Text, *Text.Mid(Slash + 1))));
	}
	if (Blueprint)
	{
		OutBlueprint = Blueprint;
		// A found blueprint returns its GeneratedClass and is handed out through OutBlueprint so
		// callers can read its TargetSkeleton.
		return Blueprint->GeneratedClass;
	}
	UClass* Class = Cast<UClass>(StaticLoadObject(UClass::StaticClass(), nullptr, *Text));
	// A class path is accepted only for subclasses of UAnimInstance; OutBlueprint is then its
	// generating Anim Blueprint, or null when none is found.
	if (Class == nullptr || !Class->IsChildOf(UAnimInstance::StaticClass()))
	{
		return nullptr;
	}
	OutBlueprint = Cast<UAnimBlueprint>(UBlueprint::GetBlueprintFromClass(Class));
	return Class;
}

namespace SorvanixComponentActions
{
	bool SkeletalMeshAnimationToJson(UObject* Component, TSharedPtr<FJsonObject>& Out)
	{
		// Returns false only for a null component, an invalid Out, or a component that is not a
		// skinned mesh component.
		if (Component == nullptr || !Out.IsValid() || !IsOfEngineClass(Component, SkinnedMeshComponentPath))
		{
			return false;
		}
		const USkeletalMesh* Mesh = Cast<USkeletalMesh>(GetObjectField(Component, TEXT("SkeletalMeshAsset")));
		Out->SetStringField(TEXT("skeletal_mesh"), Mesh ? Mesh->GetPathName() : FString());
		if (Mesh && Mesh->GetSkeleton())
		{
			Out->SetStringField(TEXT("skeleton"), Mesh->GetSkeleton()->GetPathName());
		}
		// Skinned mesh components that are not skeletal mesh components report only mesh and
		// skeleton, and still return true.
		if (!IsOfEngineClass(Component, SkeletalMeshComponentPath))
		{
			return true;
		}
		const FProperty* ModeProperty = FindField<FProperty>(Component, TEXT("AnimationMode"));
		const uint8 Mode = ModeProperty && ModeProperty->GetElementSize() == 1 ? *ModeProperty->ContainerPtrToValuePtr<uint8>(Component) : 0;
		// A mode byte of 3 or more, or a missing or wider mode property, is reported as
		// AnimationBlueprint.
		Out->SetStringField(TEXT("animation_mode"), AnimationModeNames[Mode < 3 ? Mode : 0]);
		UClass* AnimClass = Cast<UClass>(GetObjectField(Component, TEXT("AnimClass")));
		// An AnimClass value that is not an anim instance class is treated as unset.
		AnimClass = AnimClass && AnimClass->IsChildOf(UAnimInstance::StaticClass()) ? AnimClass : nullptr;
		if (AnimClass)
		{
			Out->SetStringField(TEXT("anim_class_raw"), AnimClass->GetName());
			const UBlueprint* Generator = UBlueprint::GetBlueprintFromClass(AnimClass);
			// anim_class gives the generating blueprint's path when there is one, else the class
			// path, while anim_class_raw keeps the bare class name.
			Out->SetStringField(TEXT("anim_class"), Generator ? Generator->GetPathName() : AnimClass->GetPathName());
		}
		else
		{
			Out->SetStringField(TEXT("anim_class"), FString());
		}
		if (const UObject* Asset = GetAnimToPlay(Component))
		{
			Out->SetStringField(TEXT("anim_to_play"), Asset->GetPathName());
		}
		return true;
	}

	bool SetCollision(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' is required for set_collision"));
		}
		FTemplateLookup Lookup(Operation.Blueprint, Name, true);
		UObject* Template = Lookup.Template;
		if (Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("Component not found: %s"), *Name));
		}
		if (!IsOfEngineClass(Template, TEXT("/Script/Engine.PrimitiveComponent")))
		{
			Lookup.DiscardCreatedOverride();
			return Operation.Fail(TEXT("NOT_PRIMITIVE"), FString::Printf(TEXT("Collision only applies to primitive components (mesh/shape), not '%s'"), *Name));
		}
		// Modify is called before the keys are applied, since each setter changes the template
		// directly.
		Template->Modify(true);
		FString Warning;
		const TArray<FString> Applied = ApplyCollisionKeys(Operation, Template, Warning);
		// Success needs at least one applied key; warnings alone, or no keys at all, fail and
		// discard.
		if (Applied.Num() == 0)
		{
			Lookup.DiscardCreatedOverride();
			return Operation.Fail(TEXT("INVALID_VALUE"), Warning.IsEmpty() ? FString(TEXT("set_collision needs at least one of: profile, collision_enabled, object_type, responses")) : Warning);
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetStringField(TEXT("applied"), FString::Join(Applied, TEXT(", ")));
		// A partial success still reports the refused keys under warning.
		if (!Warning.IsEmpty())
		{
			Operation.Record.SetStringField(TEXT("warning"), Warning);
		}
		return true;
	}

	bool GetAnimation(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for get_animation"));
		}
		// A read: the lookup is built with false and nothing is discarded.
		const FTemplateLookup Lookup(Operation.Blueprint, Name, false);
		if (Lookup.Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), MakeSearchedNotFoundMessage(Name));
		}
		TSharedPtr<FJsonObject> Animation = MakeShared<FJsonObject>();
		// Fails only for components that are not skinned meshes; a skinned mesh component of
		// another kind still succeeds with mesh and skeleton only.
		if (!SkeletalMeshAnimationToJson(Lookup.Template, Animation))
		{
			return Operation.Fail(TEXT("NOT_SKELETAL_MESH"),
				FString::Printf(TEXT("Component '%s' is a %s, not a SkeletalMeshComponent \u2014 it has no animation configuration"), *Name, *Lookup.Template->GetClass()->GetName()));
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetStringField(TEXT("template_source"), Lookup.Source);
		Operation.Record.SetObjectField(TEXT("animation"), Animation);
		return true;
	}

	bool SetAnimation(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		TOptional<FTemplateLookup> Lookup;
		// Lookup is emplaced only for a non-empty name, and the missing-name check returns before
		// Lookup-> is used.
		if (!Name.IsEmpty())
		{
			Lookup.Emplace(Operation.Blueprint, Name, true);
		}
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for set_animation"));
		}
		UObject* Template = Lookup->Template;
		if (Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), MakeSearchedNotFoundMessage(Name));
		}
		FAnimRequest Request;
		FString Ignored;
		// Only string-valued keys count as given, matching how the readers use TryGetStringField;
		// a request whose keys all hold non-string values gets MISSING_FIELD.
		const bool bAnyKey = Operation.Keys.TryGetStringField(TEXT("anim_class"), Ignored) || Operation.Keys.TryGetStringField(TEXT("animation_mode"), Ignored)
			|| Operation.Keys.TryGetStringField(TEXT("anim_to_play"), Ignored);
		// Null when the component has no mesh, in which case the readers skip their skeleton
		// checks.
		USkeleton* Skeleton = GetComponentSkeleton(Template);
		// Every refusal goes through this lambda so one discard below covers them all; the readers
		// run in the order class, asset, mode, and the first failure stops the rest.
		const bool bPassed = [&]()
		{
			if (!IsOfEngineClass(Template, SkeletalMeshComponentPath))
			{
				return Operation.Fail(TEXT("NOT_SKELETAL_MESH"), FString::Printf(TEXT("Component '%s' is a %s, not a SkeletalMeshComponent \u2014 it has no animation configuration to set"),
					*Name, *Template->GetClass()->GetName()));
			}
			if (!bAnyKey)
			{
				return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("set_animation needs at least one of: anim_class, animation_mode, anim_to_play"));
			}
			return ReadAnimClass(Operation, Name, Skeleton, Request) && ReadAnimAsset(Operation, Name, Skeleton, Request) && ReadAnimMode(Operation, Request);
		}();
		if (!bPassed)
		{
			Lookup->DiscardCreatedOverride();
			return false;
		}
		TArray<FString> Warnings;
		// The warning flags that skeleton compatibility went unchecked because no mesh was set.
		if (GetObjectField(Template, TEXT("SkeletalMeshAsset")) == nullptr)
		{
			Warnings.Add(FString::Printf(TEXT("Component '%s' has no SkeletalMesh set, so skeleton compatibility could not be verified. The animation assignment was applied anyway; set the mesh to confirm it matches."), *Name));
		}
		// Nothing is written until all three readers have passed, so a refused request changes no
		// field.
		ApplyAnimRequest(Template, Request);
		TSharedPtr<FJsonObject> Animation = MakeShared<FJsonObject>();
		// The JSON is rebuilt after applying, so the record shows the resulting state rather than
		// the request.
		SkeletalMeshAnimationToJson(Template, Animation);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetStringField(TEXT("template_source"), Lookup->Source);
		Operation.Record.SetObjectField(TEXT("animation"), Animation);
		if (Warnings.Num() > 0)
		{
			Operation.Record.SetField(TEXT("warnings"), SorvanixStructure::MakeStringArray(Warnings));
		}
		return true;
	}
}
