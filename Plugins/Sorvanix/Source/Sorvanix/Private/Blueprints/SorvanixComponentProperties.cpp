/*
 * Implements the component-editing actions that read and write values on a Blueprint's component
 * templates: reflected property get and set, material slots, and post-process blendables. Each
 * action reads its inputs from the FOperation keys and resolves the named template through
 * FTemplateLookup. It then validates everything before writing, and on success fills
 * Operation.Record with the result fields. Write actions build the lookup with its third argument
 * true, and once the template is found, each later refusal calls DiscardCreatedOverride before
 * answering through Operation.Fail. Engine functions such as SetMaterial and GetNumMaterials are
 * invoked by name through CallFunction, with one callback filling parameters and one reading
 * results.
 */
#include "SorvanixManageComponents.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/FeedbackContext.h"
#include "SorvanixManageBlueprint.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using SorvanixStructure::FOperation;
using namespace SorvanixComponentActions;

namespace
{
	// Class path handed to IsOfEngineClass so that set_material only proceeds for primitive
	// components.
	const TCHAR* const PrimitiveComponentPath = TEXT("/Script/Engine.PrimitiveComponent");

	/** The first integer at the start of Text (0 when it starts with no digit). */
	int32 ReadLeadingIndex(const FString& Text)
	{
		// Digits accumulate left to right and the first non-digit stops the scan, e.g. "12]" gives
		// 12 and "]x" gives 0; no sign is recognized.
		int32 Value = 0;
		for (const TCHAR Character : Text)
		{
			if (Character < TEXT('0') || Character > TEXT('9'))
			{
				break;
			}
			Value = Value * 10 + (Character - TEXT('0'));
		}
		return Value;
	}

	/** Refuses an element path ("Name[i]") on a property of the class; true when it answered. */
	bool RefuseElementPath(FOperation& Operation, const UObject* Template, const FString& Component, const FString& PropertyText)
	{
		// Text without a '[' is not an element path, so the caller goes on with its normal
		// property lookup.
		int32 Bracket = INDEX_NONE;
		if (!PropertyText.FindChar(TEXT('['), Bracket))
		{
			return false;
		}
		const FString Base = PropertyText.Left(Bracket);
		// When the part before '[' names no property of the template's class, this returns false
		// and the caller's PROPERTY_NOT_FOUND branch reports the whole text instead.
		if (Template->GetClass()->FindPropertyByName(FName(*Base)) == nullptr)
		{
			return false;
		}
		// OverrideMaterials gets a ready-made set_material request whose index is read after the
		// bracket, e.g. "OverrideMaterials[2]" yields index 2; any other array gets a hint to
		// write the whole array as UE text.
		const FString Suggestion = Base.Equals(TEXT("OverrideMaterials"), ESearchCase::IgnoreCase)
			? FString::Printf(TEXT("Use the set_material action for material slots: {\"action\":\"set_material\",\"name\":\"%s\",\"material\":\"/Game/...\",\"index\":%d}"),
				*Component, ReadLeadingIndex(PropertyText.Mid(Bracket + 1)))
			: FString::Printf(TEXT("Set the whole array instead: property='%s', value='(elem0,elem1,...)' in UE text format"), *Base);
		// The operation is already failed here, so the caller only has to discard its lookup and
		// return false.
		Operation.Fail(TEXT("ARRAY_INDEX_UNSUPPORTED"),
			FString::Printf(TEXT("Reflection can't target one element of '%s' \u2014 indexed property access is not supported"), *Base), {Suggestion});
		return true;
	}

	/** The properties of a template whose values differ from its archetype's (all of them without a same-class archetype). */
	TArray<TSharedPtr<FJsonValue>> ListModifiedProperties(UObject* Template)
	{
		UObject* Archetype = Template->GetArchetype();
		// Values are compared only against an archetype of exactly the same class, since
		// Identical_InContainer reads both objects through this class's property offsets;
		// otherwise every remaining property is listed.
		const bool bCompare = Archetype && Archetype->GetClass() == Template->GetClass();
		TArray<TSharedPtr<FJsonValue>> Entries;
		for (TFieldIterator<FProperty> It(Template->GetClass()); It; ++It)
		{
			const FProperty* Property = *It;
			// Transient, duplicate-transient and deprecated properties are left out in both cases,
			// even when no archetype exists.
			if (Property->HasAnyPropertyFlags(CPF_Transient | CPF_DuplicateTransient | CPF_Deprecated)
				|| (bCompare && Property->Identical_InContainer(Template, Archetype, 0, 0)))
			{
				continue;
			}
			// Each entry carries the property name, its type text and its value exported as UE
			// text.
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("property"), Property->GetName());
			Entry->SetStringField(TEXT("type"), SorvanixStructure::GetPropertyTypeText(Property));
			Entry->SetStringField(TEXT("value"), SorvanixStructure::ExportPropertyText(Property, Template));
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Entries;
	}

	/**
	 * The slot "index" names: 0 when absent, truncated toward zero, a negative one is slot 0. A value
	 * that is not a finite number (or lies past the 32-bit range) is refused, never read as slot 0.
	 */
	bool ReadMaterialIndex(const FOperation& Operation, int32& OutIndex, FString& OutError)
	{
		// Reset first, so that every return path leaves a defined index.
		OutIndex = 0;
		if (!Operation.Has(TEXT("index")))
		{
			return true;
		}
		double Number = 0.0;
		// The lower bound is the most negative double, so a finite negative number passes here and
		// is clamped to slot 0 below, while the MAX_int32 upper bound keeps the int32 cast in
		// range.
		if (!SorvanixToolArgs::ReadNumber(Operation.Keys, TEXT("index"), -1.7976931348623157e+308, (double)MAX_int32, Number, OutError))
		{
			return false;
		}
		// The cast truncates toward zero, e.g. 2.9 becomes slot 2 and -3.5 becomes slot 0.
		OutIndex = Number < 0.0 ? 0 : (int32)Number;
		return true;
	}

	// Empty callback for CallFunction, used when a call has no parameters to fill or no result to
	// read.
	void NoParms(const UFunction&, uint8*)
	{
	}

	int32 GetNumMaterials(UObject* Template)
	{
		int32 Count = 0;
		// The second callback reads the return value after the call; Count stays 0 when the
		// function is missing or its return is not an int property.
		CallFunction(Template, TEXT("GetNumMaterials"), &NoParms, [&Count](const UFunction& Function, uint8* Parms)
			{
				if (const FIntProperty* Return = CastField<FIntProperty>(Function.GetReturnProperty()))
				{
					Count = Return->GetPropertyValue_InContainer(Parms);
				}
			});
		return Count;
	}

	void CallSetMaterial(UObject* Template, int32 Index, UMaterialInterface* Material)
	{
		// Parameters are set by name, and one that is missing or of another type is left at its
		// default.
		CallFunction(Template, TEXT("SetMaterial"), [Index, Material](const UFunction& Function, uint8* Parms)
			{
				if (const FIntProperty* IndexParam = CastField<FIntProperty>(Function.FindPropertyByName(FName(TEXT("ElementIndex")))))
				{
					IndexParam->SetPropertyValue_InContainer(Parms, Index);
				}
				if (const FObjectPropertyBase* MaterialParam = CastField<FObjectPropertyBase>(Function.FindPropertyByName(FName(TEXT("Material")))))
				{
					MaterialParam->SetObjectPropertyValue_InContainer(Parms, Material);
				}
			}, &NoParms);
	}

	bool FindBlendableFields(const UScriptStruct* SettingsStruct, void* Settings, const FArrayProperty*& OutArray, void*& OutArrayPtr,
		const FFloatProperty*& OutWeight, const FObjectPropertyBase*& OutObject)
	{
		// The chain is WeightedBlendables.Array, whose elements are structs holding a float Weight
		// and an object Object; any missing link makes this return false.
		const FStructProperty* Blendables = CastField<FStructProperty>(SettingsStruct->FindPropertyByName(FName(TEXT("WeightedBlendables"))));
		OutArray = Blendables ? CastField<FArrayProperty>(Blendables->Struct->FindPropertyByName(FName(TEXT("Array")))) : nullptr;
		const FStructProperty* Element = OutArray ? CastField<FStructProperty>(OutArray->Inner) : nullptr;
		if (Element == nullptr)
		{
			return false;
		}
		// Two container steps: from the settings struct to its WeightedBlendables member, then
		// from that member to its Array, giving the raw script array the helper edits.
		OutArrayPtr = OutArray->ContainerPtrToValuePtr<void>(Blendables->ContainerPtrToValuePtr<void>(Settings));
		OutWeight = CastField<FFloatProperty>(Element->Struct->FindPropertyByName(FName(TEXT("Weight"))));
		OutObject = CastField<FObjectPropertyBase>(Element->Struct->FindPropertyByName(FName(TEXT("Object"))));
		return OutWeight && OutObject;
	}

	/** Removes every entry of Material, or sets the weight of its first entry (appending one when none); the entry count after. */
	int32 UpdateBlendables(const UScriptStruct* SettingsStruct, void* Settings, UObject* Material, bool bRemove, float Weight)
	{
		const FArrayProperty* Array = nullptr;
		void* ArrayPtr = nullptr;
		const FFloatProperty* WeightField = nullptr;
		const FObjectPropertyBase* ObjectField = nullptr;
		// A settings struct without the expected blendable layout reports 0 entries and changes
		// nothing.
		if (!FindBlendableFields(SettingsStruct, Settings, Array, ArrayPtr, WeightField, ObjectField))
		{
			return 0;
		}
		FScriptArrayHelper Helper(Array, ArrayPtr);
		// Removal walks backwards so deleting an entry never shifts one not yet visited, e.g.
		// [A,B,A] minus A visits indices 2, 1, 0 and leaves [B], returning 1.
		for (int32 Index = Helper.Num() - 1; bRemove && Index >= 0; --Index)
		{
			if (ObjectField->GetObjectPropertyValue_InContainer(Helper.GetRawPtr(Index)) == Material)
			{
				Helper.RemoveValues(Index);
			}
		}
		if (bRemove)
		{
			return Helper.Num();
		}
		int32 Found = INDEX_NONE;
		// Only the first matching entry is updated; later duplicates of the same material keep
		// their own weight.
		for (int32 Index = 0; Index < Helper.Num() && Found == INDEX_NONE; ++Index)
		{
			Found = ObjectField->GetObjectPropertyValue_InContainer(Helper.GetRawPtr(Index)) == Material ? Index : INDEX_NONE;
		}
		if (Found == INDEX_NONE)
		{
			// AddValue appends a default element and returns its index, which then gets the
			// material, e.g. [B] plus A at weight 0.5 becomes [B, A] and returns 2.
			Found = Helper.AddValue();
			ObjectField->SetObjectPropertyValue_InContainer(Helper.GetRawPtr(Found), Material);
		}
		WeightField->SetPropertyValue_InContainer(Helper.GetRawPtr(Found), Weight);
		return Helper.Num();
	}
}

UMaterialInterface* LoadMaterialInterface(const FString& Path)
{
	// An empty path returns null before any load is attempted.
	if (Path.IsEmpty())
	{
		return nullptr;
	}
	if (UMaterialInterface* Material = Cast<UMaterialInterface>(StaticLoadObject(UMaterialInterface::StaticClass(), nullptr, *Path)))
	{
		return Material;
	}
	// A path like "/Game/Materials/M_Foo" is retried as "/Game/Materials/M_Foo.M_Foo", the package
	// path plus the name after the last '/'; a path already holding a '.' or with no '/' gets no
	// second try.
	int32 Slash = INDEX_NONE;
	if (Path.Contains(TEXT(".")) || !Path.FindLastChar(TEXT('/'), Slash))
	{
		return nullptr;
	}
	const FString ObjectPath = FString::Printf(TEXT("%s.%s"), *Path, *Path.Mid(Slash + 1));
	return Cast<UMaterialInterface>(StaticLoadObject(UMaterialInterface::StaticClass(), nullptr, *ObjectPath));
}

// Returns a pointer to the first struct property of the component's class whose struct is named
// PostProcessSettings, pointing inside the component itself so writes through it change the
// component; the outputs are written only when one is found, and OutStruct may be null.
void* FindPostProcessSettingsProperty(UObject* Component, FString& OutPropertyName, const UScriptStruct** OutStruct)
{
	if (Component == nullptr)
	{
		return nullptr;
	}
	for (TFieldIterator<FStructProperty> It(Component->GetClass()); It; ++It)
	{
		if (It->Struct && It->Struct->GetName() == TEXT("PostProcessSettings"))
		{
			OutPropertyName = It->GetName();
			if (OutStruct)
			{
				*OutStruct = It->Struct;
			}
			return It->ContainerPtrToValuePtr<void>(Component);
		}
	}
	return nullptr;
}

namespace SorvanixComponentActions
{
	bool SetComponentProperty(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		const FString PropertyText = Operation.GetString(TEXT("property"));
		const FString Value = Operation.GetString(TEXT("value"));
		// Value may be empty here; only name and property are required.
		if (Name.IsEmpty() || PropertyText.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' and 'property' fields are required for set_component_property"));
		}
		FTemplateLookup Lookup(Operation.Blueprint, Name, true);
		UObject* Template = Lookup.Template;
		if (Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), MakeSearchedNotFoundMessage(Name));
		}
		const FProperty* Property = Template->GetClass()->FindPropertyByName(FName(*PropertyText));
		// FailAndDiscard pairs each later refusal with Lookup.DiscardCreatedOverride, so none of
		// them leaves what the lookup created behind.
		auto FailAndDiscard = [&Lookup, &Operation](const TCHAR* Code, const FString& Message, const TArray<FString>& Suggestions = {})
		{
			Lookup.DiscardCreatedOverride();
			return Operation.Fail(Code, Message, Suggestions);
		};
		// Checked before the null-property test, because text like "Tags[0]" never matches a
		// property name and would otherwise be reported as not found rather than as an unsupported
		// element path.
		if (RefuseElementPath(Operation, Template, Name, PropertyText))
		{
			Lookup.DiscardCreatedOverride();
			return false;
		}
		if (Property == nullptr)
		{
			return FailAndDiscard(TEXT("PROPERTY_NOT_FOUND"),
				FString::Printf(TEXT("Property '%s' not found on component '%s' (class: %s)"), *PropertyText, *Name, *Template->GetClass()->GetName()));
		}
		// OverrideMaterials is refused even though it exists, and the caller is pointed at
		// set_material with a ready request for slot 0.
		if (PropertyText.Equals(TEXT("OverrideMaterials"), ESearchCase::IgnoreCase))
		{
			return FailAndDiscard(TEXT("USE_SET_MATERIAL"), TEXT("OverrideMaterials can't be set via generic reflection"),
				{FString::Printf(TEXT("Use the set_material action once per slot: {\"action\":\"set_material\",\"name\":\"%s\",\"material\":\"/Game/...\",\"index\":0}"), *Name)});
		}
		if (!SorvanixBlueprintActions::IsEditableProperty(Property))
		{
			return FailAndDiscard(TEXT("PROPERTY_NOT_EDITABLE"),
				FString::Printf(TEXT("Property '%s' of component '%s' is not editable (read-only, transient, deprecated or an instanced component reference)"), *PropertyText, *Name));
		}
		// Non-finite numeric text is refused before any write takes place.
		if (SorvanixBlueprintActions::IsNonFiniteValueText(Property, Value))
		{
			return FailAndDiscard(TEXT("INVALID_VALUE"), FString::Printf(TEXT("Property '%s': 'value' must be a finite number (got '%s')"), *PropertyText, *SorvanixUtils::EscapeControlCharacters(Value)));
		}
		bool bUnparsed = false;
		// WriteValueText reports two kinds of failure: bUnparsed when the text could not be
		// imported, and a non-empty Reason for any other refusal; either one fails the request.
		const FString Reason = SorvanixStructure::WriteValueText(Operation, Property, Template, &bUnparsed);
		if (bUnparsed)
		{
			return FailAndDiscard(TEXT("INVALID_VALUE"),
				FString::Printf(TEXT("Failed to parse value '%s' for property '%s'"), *SorvanixUtils::EscapeControlCharacters(Value), *PropertyText));
		}
		if (!Reason.IsEmpty())
		{
			return FailAndDiscard(TEXT("INVALID_VALUE"), FString::Printf(TEXT("Property '%s': %s"), *PropertyText, *Reason));
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetStringField(TEXT("property"), PropertyText);
		Operation.Record.SetStringField(TEXT("template_source"), Lookup.Source);
		return true;
	}

	bool GetComponentProperty(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for get_component_property"));
		}
		// A read builds the lookup with false and never calls DiscardCreatedOverride.
		const FTemplateLookup Lookup(Operation.Blueprint, Name, false);
		UObject* Template = Lookup.Template;
		if (Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), MakeSearchedNotFoundMessage(Name));
		}
		const FString PropertyText = Operation.GetString(TEXT("property"));
		// With a property name only that one value is returned; without one, the template's
		// modified values are listed instead.
		if (!PropertyText.IsEmpty())
		{
			const FProperty* Property = Template->GetClass()->FindPropertyByName(FName(*PropertyText));
			if (Property == nullptr)
			{
				return Operation.Fail(TEXT("PROPERTY_NOT_FOUND"),
					FString::Printf(TEXT("Property '%s' not found on component '%s' (class: %s)"), *PropertyText, *Name, *Template->GetClass()->GetName()),
					{TEXT("Use the C++ property name (e.g. StaticMesh, OverrideMaterials, RelativeLocation, bVisible). get_component_property without 'property' lists the template's modified values.")});
			}
			Operation.Succeed();
			Operation.Record.SetStringField(TEXT("component"), Name);
			Operation.Record.SetStringField(TEXT("property"), PropertyText);
			Operation.Record.SetStringField(TEXT("type"), SorvanixStructure::GetPropertyTypeText(Property));
			Operation.Record.SetStringField(TEXT("value"), SorvanixStructure::ExportPropertyText(Property, Template));
			Operation.Record.SetStringField(TEXT("template_source"), Lookup.Source);
			return true;
		}
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetStringField(TEXT("class"), Template->GetClass()->GetName());
		Operation.Record.SetStringField(TEXT("template_source"), Lookup.Source);
		Operation.Record.SetArrayField(TEXT("modified_properties"), ListModifiedProperties(Template));
		TSharedPtr<FJsonObject> Animation = MakeShared<FJsonObject>();
		// The animation object is attached only for skinned mesh components, where
		// SkeletalMeshAnimationToJson returns true.
		if (SkeletalMeshAnimationToJson(Template, Animation))
		{
			Operation.Record.SetObjectField(TEXT("animation"), Animation);
		}
		Operation.Record.SetStringField(TEXT("note"),
			TEXT("Only values differing from the component class defaults are listed; pass 'property' to read any specific one (inspect_class on the component class lists all names). ")
			TEXT("For skeletal mesh components, the 'animation' object holds mode/anim_class/skeleton."));
		return true;
	}

	bool SetMaterial(FOperation& Operation)
	{
		int32 Index = 0;
		FString IndexError;
		// The index is checked before any lookup, so a bad index fails without the Blueprint being
		// touched.
		if (!ReadMaterialIndex(Operation, Index, IndexError))
		{
			return Operation.Fail(TEXT("INVALID_VALUE"), IndexError);
		}
		const FString Name = Operation.GetString(TEXT("name"));
		const FString MaterialText = Operation.GetString(TEXT("material"));
		TOptional<FTemplateLookup> Lookup;
		// The lookup is built only for a non-empty name, so Lookup-> below is reached only after
		// the missing-field check proves it was emplaced.
		if (!Name.IsEmpty())
		{
			Lookup.Emplace(Operation.Blueprint, Name, true);
		}
		// The material is loaded before the field check; with an empty path LoadMaterialInterface
		// returns null without loading anything.
		UMaterialInterface* Material = LoadMaterialInterface(MaterialText);
		if (Name.IsEmpty() || MaterialText.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' and 'material' are required for set_material"));
		}
		UObject* Template = Lookup->Template;
		if (Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("Component not found: %s"), *Name));
		}
		if (!IsOfEngineClass(Template, PrimitiveComponentPath))
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("NOT_PRIMITIVE"), FString::Printf(TEXT("Materials only apply to primitive components, not '%s'"), *Name));
		}
		if (Material == nullptr)
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("Could not load material '%s'"), *MaterialText),
				{TEXT("Use a full asset path, e.g. /Game/Materials/M_Foo or /Engine/EngineMaterials/DefaultMaterial")});
		}
		const int32 SlotCount = GetNumMaterials(Template);
		// An index equal to SlotCount passes and only a larger one is refused, e.g. with 2 slots
		// the indices 0, 1 and 2 pass and 3 fails.
		if (Index > SlotCount)
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("INVALID_VALUE"),
				FString::Printf(TEXT("Material index %d is out of range for '%s': it has %d material slot(s), so the index may be at most %d"), Index, *Name, SlotCount, SlotCount));
		}
		// Modify records the template for undo and marks it dirty before SetMaterial changes it.
		Template->Modify(true);
		CallSetMaterial(Template, Index, Material);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetNumberField(TEXT("index"), Index);
		Operation.Record.SetStringField(TEXT("material"), Material->GetPathName());
		return true;
	}

	bool SetPostProcessMaterial(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		const FString MaterialText = Operation.GetString(TEXT("material"));
		TOptional<FTemplateLookup> Lookup;
		FString SettingsName;
		const UScriptStruct* SettingsStruct = nullptr;
		void* Settings = nullptr;
		if (!Name.IsEmpty())
		{
			Lookup.Emplace(Operation.Blueprint, Name, true);
			// The settings pointer is found right after the lookup; a missing template is reported
			// first, before the missing-settings check.
			Settings = FindPostProcessSettingsProperty(Lookup->Template, SettingsName, &SettingsStruct);
		}
		UMaterialInterface* Material = LoadMaterialInterface(MaterialText);
		if (Name.IsEmpty() || MaterialText.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' and 'material' are required for set_post_process_material"));
		}
		UObject* Template = Lookup->Template;
		if (Template == nullptr)
		{
			return Operation.Fail(TEXT("COMPONENT_NOT_FOUND"), FString::Printf(TEXT("Component not found: %s"), *Name));
		}
		if (Settings == nullptr)
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("NO_POST_PROCESS_SETTINGS"),
				FString::Printf(TEXT("Component '%s' (%s) has no PostProcessSettings \u2014 use a PostProcessComponent, CameraComponent, or SceneCaptureComponent2D"),
					*Name, *Template->GetClass()->GetName()));
		}
		if (Material == nullptr)
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("Could not load material '%s'"), *MaterialText));
		}
		const bool bRemove = Operation.GetBool(TEXT("remove"));
		const UMaterial* Base = Material->GetBaseMaterial();
		// The domain check runs only when adding and is skipped when no base material is returned,
		// so a blendable of any domain can still be removed.
		if (!bRemove && Base && Base->MaterialDomain != MD_PostProcess)
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("NOT_POST_PROCESS_DOMAIN"),
				FString::Printf(TEXT("'%s' has domain %s \u2014 a blendable must use the PostProcess material domain or it silently does nothing"),
					*MaterialText, *StaticEnum<EMaterialDomain>()->GetNameStringByValue(Base->MaterialDomain)),
				{TEXT("Set the domain first: manage_material with domain='PostProcess'")});
		}
		// A blendable's weight runs from no effect (0) to full effect (1); anything else is refused, never saved as inf.
		double Weight = 1.0;
		FString WeightError;
		// Weight is read only when the key is present and otherwise stays 1.0; on removal
		// UpdateBlendables ignores it.
		if (Operation.Keys.HasField(TEXT("weight")) && !SorvanixToolArgs::ReadNumber(Operation.Keys, TEXT("weight"), 0.0, 1.0, Weight, WeightError))
		{
			Lookup->DiscardCreatedOverride();
			return Operation.Fail(TEXT("INVALID_VALUE"), WeightError);
		}
		Template->Modify(true);
		// Narrowed to float because each blendable element stores a float Weight.
		const int32 Count = UpdateBlendables(SettingsStruct, Settings, Material, bRemove, (float)Weight);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("component"), Name);
		Operation.Record.SetStringField(TEXT("material"), Material->GetPathName());
		Operation.Record.SetStringField(TEXT("settings_property"), SettingsName);
		Operation.Record.SetStringField(TEXT("template_source"), Lookup->Source);
		// A removal reports removed=true in place of a weight; blendable_count is the number of
		// entries left after the change.
		if (bRemove)
		{
			Operation.Record.SetBoolField(TEXT("removed"), true);
		}
		else
		{
			Operation.Record.SetNumberField(TEXT("weight"), Weight);
		}
		Operation.Record.SetNumberField(TEXT("blendable_count"), Count);
		return true;
	}
}
