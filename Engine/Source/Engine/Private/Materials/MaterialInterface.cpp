/*
 * Registers the material enums, parameter structs and material classes with reflection, and
 * implements how material instances read and write parameter overrides. An instance keeps its own
 * scalar, vector, texture and static switch override arrays and a Parent, which is either another
 * instance or a base material. Reads walk the parent chain link by link: the first instance
 * holding a matching global override answers, and otherwise the base material at the end is asked.
 * On load, a Parent that leads back to the instance is cleared. Text loads report parameters
 * overridden more than once, since reads only ever see the first.
 */
#include "Materials/MaterialInterface.h"

#include "Engine/Texture.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/OutputDevice.h"
#include "Templates/Casts.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UnrealType.h"

// Each entry pairs a name with its stored value; MarkHiddenEntries finds indices by these name
// strings, so a renamed entry also needs its string changed there.
IMPLEMENT_ENUM(EMaterialDomain, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("MD_Surface"), 0}, {TEXT("MD_DeferredDecal"), 1}, {TEXT("MD_LightFunction"), 2},
	{TEXT("MD_Volume"), 3}, {TEXT("MD_PostProcess"), 4}, {TEXT("MD_UI"), 5}, {TEXT("MD_RuntimeVirtualTexture"), 6}, {TEXT("MD_MAX"), 7}})

IMPLEMENT_ENUM(EBlendMode, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("BLEND_Opaque"), 0}, {TEXT("BLEND_Masked"), 1}, {TEXT("BLEND_Translucent"), 2},
	{TEXT("BLEND_Additive"), 3}, {TEXT("BLEND_Modulate"), 4}, {TEXT("BLEND_AlphaComposite"), 5}, {TEXT("BLEND_AlphaHoldout"), 6},
	{TEXT("BLEND_TranslucentColoredTransmittance"), 7}, {TEXT("BLEND_MAX"), 8}})

IMPLEMENT_ENUM(EMaterialShadingModel, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("MSM_Unlit"), 0}, {TEXT("MSM_DefaultLit"), 1}, {TEXT("MSM_Subsurface"), 2},
	{TEXT("MSM_PreintegratedSkin"), 3}, {TEXT("MSM_ClearCoat"), 4}, {TEXT("MSM_SubsurfaceProfile"), 5}, {TEXT("MSM_TwoSidedFoliage"), 6},
	{TEXT("MSM_Hair"), 7}, {TEXT("MSM_Cloth"), 8}, {TEXT("MSM_Eye"), 9}, {TEXT("MSM_SingleLayerWater"), 10}, {TEXT("MSM_ThinTranslucent"), 11},
	{TEXT("MSM_Strata"), 12}, {TEXT("MSM_NUM"), 13}, {TEXT("MSM_FromMaterialExpression"), 14}, {TEXT("MSM_MAX"), 15}})

IMPLEMENT_ENUM(EMaterialParameterAssociation, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("LayerParameter"), 0}, {TEXT("BlendParameter"), 1}, {TEXT("GlobalParameter"), 2}})

namespace
{
	/** The engine hides these entries from pickers: the count, the maximum and models not offered yet. */
	void MarkHiddenEntries()
	{
		UEnum* ShadingModels = StaticEnum<EMaterialShadingModel>();
		for (const TCHAR* Name : {TEXT("MSM_Strata"), TEXT("MSM_NUM"), TEXT("MSM_MAX")})
		{
			// Hidden carries an empty value and is set on the index that GetIndexByNameString
			// finds for each name.
			ShadingModels->SetMetaData(TEXT("Hidden"), TEXT(""), ShadingModels->GetIndexByNameString(Name));
		}
		StaticEnum<EBlendMode>()->SetMetaData(TEXT("Hidden"), TEXT(""), StaticEnum<EBlendMode>()->GetIndexByNameString(TEXT("BLEND_MAX")));
		StaticEnum<EMaterialDomain>()->SetMetaData(TEXT("Hidden"), TEXT(""), StaticEnum<EMaterialDomain>()->GetIndexByNameString(TEXT("MD_MAX")));
	}
}

IMPLEMENT_STRUCT(FMaterialParameterInfo, TEXT("/Script/Engine"))
void FMaterialParameterInfo::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Name"), &FMaterialParameterInfo::Name);
	R.Property(TEXT("Association"), &FMaterialParameterInfo::Association);
	R.Property(TEXT("Index"), &FMaterialParameterInfo::Index);
}

IMPLEMENT_STRUCT(FScalarParameterValue, TEXT("/Script/Engine"))
void FScalarParameterValue::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ParameterInfo"), &FScalarParameterValue::ParameterInfo);
	R.Property(TEXT("ParameterValue"), &FScalarParameterValue::ParameterValue);
}

IMPLEMENT_STRUCT(FVectorParameterValue, TEXT("/Script/Engine"))
void FVectorParameterValue::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ParameterInfo"), &FVectorParameterValue::ParameterInfo);
	R.Property(TEXT("ParameterValue"), &FVectorParameterValue::ParameterValue);
}

IMPLEMENT_STRUCT(FTextureParameterValue, TEXT("/Script/Engine"))
void FTextureParameterValue::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ParameterInfo"), &FTextureParameterValue::ParameterInfo);
	R.Property(TEXT("ParameterValue"), &FTextureParameterValue::ParameterValue);
}

IMPLEMENT_STRUCT(FStaticSwitchParameter, TEXT("/Script/Engine"))
void FStaticSwitchParameter::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ParameterInfo"), &FStaticSwitchParameter::ParameterInfo);
	R.Property(TEXT("Value"), &FStaticSwitchParameter::Value);
	R.Property(TEXT("bOverride"), &FStaticSwitchParameter::bOverride);
}

IMPLEMENT_STRUCT(FStaticParameterSet, TEXT("/Script/Engine"))
void FStaticParameterSet::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("StaticSwitchParameters"), &FStaticParameterSet::StaticSwitchParameters);
}

// The class registers no fields of its own, but its registration is where the Hidden metadata is
// set, so the enums above must already be registered by then.
IMPLEMENT_CLASS(UMaterialInterface, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialInterface::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
	MarkHiddenEntries();
}

void UMaterialInterface::GetAllParameterNames(EMaterialParameterType Type, TArray<FName>& OutNames)
{
	(void)Type;
	(void)OutNames;
}

// Instances.

namespace
{
	// Returns the first entry whose name matches and whose association is GlobalParameter. Layer
	// and blend entries of the same name never match, and later duplicates are never seen. Returns
	// nullptr when nothing matches or the array is empty.
	template <typename TEntry>
	const TEntry* FindGlobal(const TArray<TEntry>& Entries, FName Name)
	{
		for (const TEntry& Entry : Entries)
		{
			if (Entry.ParameterInfo.Association == GlobalParameter && Entry.ParameterInfo.Name == Name)
			{
				return &Entry;
			}
		}
		return nullptr;
	}

	// Matches on the whole FMaterialParameterInfo and overwrites the first equal entry in place,
	// or appends one if none is equal. The association is taken from Info as given and is not
	// forced to global.
	template <typename TEntry, typename TValue>
	void SetGlobal(TArray<TEntry>& Entries, const FMaterialParameterInfo& Info, const TValue& Value)
	{
		for (TEntry& Entry : Entries)
		{
			if (Entry.ParameterInfo == Info)
			{
				Entry.ParameterValue = Value;
				return;
			}
		}
		TEntry& Added = Entries.AddDefaulted_GetRef();
		Added.ParameterInfo = Info;
		Added.ParameterValue = Value;
	}

	/** Instance parents are followed this deep at most, so a chain that loops ends. */
	constexpr int32 MaxParentDepth = 64;
}

IMPLEMENT_CLASS(UMaterialInstance, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialInstance::StaticRegisterFields(FClassRegistrar& R)
{
	// Parent is editable and searchable in the asset registry. StaticParameters is registered with
	// CPF_None and is written through the editor-only setters further down.
	R.Property(TEXT("Parent"), &UMaterialInstance::Parent, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("ScalarParameterValues"), &UMaterialInstance::ScalarParameterValues, CPF_Edit);
	R.Property(TEXT("VectorParameterValues"), &UMaterialInstance::VectorParameterValues, CPF_Edit);
	R.Property(TEXT("TextureParameterValues"), &UMaterialInstance::TextureParameterValues, CPF_Edit);
	R.Property(TEXT("StaticParameters"), &UMaterialInstance::StaticParameters, CPF_None);
}

UMaterial* UMaterialInstance::GetBaseMaterial()
{
	// Walk the parent chain; a chain that loops back on itself has no base material.
	TSet<UMaterialInterface*> Seen;
	UMaterialInterface* Current = Parent;
	// Seen stops the walk the second time any link is reached, so a loop returns nullptr. A link
	// that is neither a material nor an instance also ends the walk with nullptr.
	while (Current && !Seen.Contains(Current))
	{
		Seen.Add(Current);
		if (UMaterial* Material = Cast<UMaterial>(Current))
		{
			return Material;
		}
		const UMaterialInstance* Instance = Cast<UMaterialInstance>(Current);
		Current = Instance ? Instance->Parent : nullptr;
	}
	return nullptr;
}

// Names come only from the base material; the instance's own override arrays add none. Without a
// base material, OutNames is left as it was.
void UMaterialInstance::GetAllParameterNames(EMaterialParameterType Type, TArray<FName>& OutNames)
{
	if (UMaterial* Base = GetBaseMaterial())
	{
		Base->GetAllParameterNames(Type, OutNames);
	}
}

void UMaterialInstance::PostLoad()
{
	Super::PostLoad();
	TArray<const UObject*> Loop;
	// Each instance yields exactly one edge, its Parent, and a base material yields none, so
	// FindPath follows only the parent chain.
	const auto NextParent = [](const UObject* Material, TArray<const UObject*>& Out) {
		if (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Material))
		{
			Out.Add(Instance->Parent);
		}
	};
	// A path from Parent back to this means the chain loops through this instance. Example: A's
	// Parent is B and B's Parent is A; loading A finds B reaching A, so A's Parent is cleared and
	// A becomes the chain's root.
	if (ReferenceLoops::FindPath(Parent, this, NextParent, Loop))
	{
		Loop.Insert(this, 0);
		ReferenceLoops::ReportClearedAtLoad(this, TEXT("parent"), Parent, Loop);
		Parent = nullptr;
	}
}

namespace
{
	/** Tells Warn of each parameter the overrides name more than once; nothing is lost (a save writes every one), but only the first is used. */
	template <typename TOverride>
	void TellRepeatedOverrides(const UObject* Instance, const TArray<TOverride>& Overrides, const TCHAR* Kind, FOutputDevice* Warn)
	{
		// Counts global entries by name only. Example: two scalar overrides of Roughness and one
		// of Metallic give Roughness 2 and Metallic 1, so a single message reports Roughness as
		// overridden 2 times.
		TMap<FName, int32> Count;
		for (const TOverride& Override : Overrides)
		{
			if (Override.ParameterInfo.Association == GlobalParameter)
			{
				++Count.FindOrAdd(Override.ParameterInfo.Name);
			}
		}
		for (const TPair<FName, int32>& Entry : Count)
		{
			if (Entry.Value > 1)
			{
				Warn->Logf(ELogVerbosity::Display, TEXT("%s: the %s parameter %s is overridden %d times; the first override is the one used, and the tools refuse a second"),
					*Instance->GetPathName(), Kind, *Entry.Key.ToString(), Entry.Value);
			}
		}
	}
}

void UMaterialInstance::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	TellRepeatedOverrides(this, ScalarParameterValues, TEXT("scalar"), Warn);
	TellRepeatedOverrides(this, VectorParameterValues, TEXT("vector"), Warn);
	TellRepeatedOverrides(this, TextureParameterValues, TEXT("texture"), Warn);
	// Static switch entries are counted whether or not bOverride is set.
	TellRepeatedOverrides(this, StaticParameters.StaticSwitchParameters, TEXT("static switch"), Warn);
}

bool UMaterialInstance::DeclaresParameter(FName Name, EMaterialParameterType Type) const
{
	// The const_cast is needed because GetBaseMaterial is not const, and that method only reads
	// the chain. The result is false when there is no base material, which includes a looping
	// chain.
	UMaterial* Base = const_cast<UMaterialInstance*>(this)->GetBaseMaterial();
	return Base && Base->FindParameterExpression(Name, Type) != nullptr;
}

namespace
{
	/** Asks each link of the chain in turn: the first instance that overrides, else the base material. */
	template <typename TOwn, typename TBase>
	bool ReadThroughChain(const UMaterialInstance* Start, TOwn ReadOwn, TBase ReadBase)
	{
		// Stops at the first link that answers. Example: instance A has no Roughness override, its
		// parent B overrides it with 0.3, and B's parent is material M. B's ReadOwn writes 0.3 and
		// returns true, so M is never asked. A null Parent ends the walk with false, and so does
		// reaching MaxParentDepth.
		const UMaterialInterface* Current = Start;
		for (int32 Depth = 0; Current && Depth < MaxParentDepth; ++Depth)
		{
			if (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Current))
			{
				if (ReadOwn(Instance))
				{
					return true;
				}
				Current = Instance->Parent;
				continue;
			}
			// The first link that is not an instance goes to ReadBase, and its answer ends the
			// walk either way.
			return ReadBase(Current);
		}
		return false;
	}
}

bool UMaterialInstance::GetScalarParameterValue(FName Name, float& OutValue) const
{
	return ReadThroughChain(this,
		[&](const UMaterialInstance* Instance) {
			const FScalarParameterValue* Own = FindGlobal(Instance->ScalarParameterValues, Name);
			// The comma expression writes OutValue and then yields true, so OutValue changes only
			// when this link has an override.
			return Own && (OutValue = Own->ParameterValue, true);
		},
		[&](const UMaterialInterface* Base) { return Base->GetScalarParameterValue(Name, OutValue); });
}

bool UMaterialInstance::GetVectorParameterValue(FName Name, FLinearColor& OutValue) const
{
	return ReadThroughChain(this,
		[&](const UMaterialInstance* Instance) {
			const FVectorParameterValue* Own = FindGlobal(Instance->VectorParameterValues, Name);
			return Own && (OutValue = Own->ParameterValue, true);
		},
		[&](const UMaterialInterface* Base) { return Base->GetVectorParameterValue(Name, OutValue); });
}

bool UMaterialInstance::GetTextureParameterValue(FName Name, UTexture*& OutValue) const
{
	return ReadThroughChain(this,
		[&](const UMaterialInstance* Instance) {
			const FTextureParameterValue* Own = FindGlobal(Instance->TextureParameterValues, Name);
			return Own && (OutValue = Own->ParameterValue, true);
		},
		[&](const UMaterialInterface* Base) { return Base->GetTextureParameterValue(Name, OutValue); });
}

bool UMaterialInstance::GetStaticSwitchParameterValue(FName Name, bool& OutValue) const
{
	return ReadThroughChain(this,
		[&](const UMaterialInstance* Instance) {
			for (const FStaticSwitchParameter& Entry : Instance->StaticParameters.StaticSwitchParameters)
			{
				// Entries whose bOverride is false are skipped, so the value from the parent or
				// the base material shows through even though the entry exists.
				if (Entry.bOverride && Entry.ParameterInfo.Association == GlobalParameter && Entry.ParameterInfo.Name == Name)
				{
					OutValue = Entry.Value;
					return true;
				}
			}
			return false;
		},
		[&](const UMaterialInterface* Base) { return Base->GetStaticSwitchParameterValue(Name, OutValue); });
}

IMPLEMENT_CLASS(UMaterialInstanceConstant, TEXT("/Script/Engine"), CLASS_None)
void UMaterialInstanceConstant::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UMaterialInstanceConstant::SetScalarParameterValueEditorOnly(const FMaterialParameterInfo& Info, float Value)
{
	// Because reads match only global entries by name, an Info with another association is stored
	// here but is not read back by GetScalarParameterValue.
	SetGlobal(ScalarParameterValues, Info, Value);
}

void UMaterialInstanceConstant::SetVectorParameterValueEditorOnly(const FMaterialParameterInfo& Info, const FLinearColor& Value)
{
	SetGlobal(VectorParameterValues, Info, Value);
}

void UMaterialInstanceConstant::SetTextureParameterValueEditorOnly(const FMaterialParameterInfo& Info, UTexture* Value)
{
	SetGlobal(TextureParameterValues, Info, Value);
}

void UMaterialInstanceConstant::SetStaticSwitchParameterValueEditorOnly(const FMaterialParameterInfo& Info, bool Value)
{
	// Uses the same match-or-append rule as SetGlobal, and also sets bOverride so the reads above
	// see the value; an existing entry that was not overriding becomes one.
	for (FStaticSwitchParameter& Entry : StaticParameters.StaticSwitchParameters)
	{
		if (Entry.ParameterInfo == Info)
		{
			Entry.Value = Value;
			Entry.bOverride = true;
			return;
		}
	}
	FStaticSwitchParameter& Added = StaticParameters.StaticSwitchParameters.AddDefaulted_GetRef();
	Added.ParameterInfo = Info;
	Added.Value = Value;
	Added.bOverride = true;
}
