/*
 * Answers read-only material queries over HTTP: a node-graph description of a base material, and
 * an overview of settings and parameters for materials, material instances and material functions.
 * Both handlers resolve their target through FindReadTarget, which tries a material interface
 * first and a material function second, and sends a 404 when neither exists. For base materials
 * the graph and settings are read from the material ResolveEditedMaterial returns, while the
 * reported path is the asset's own. Parameter lists are driven by the ParameterKinds table, whose
 * function pointers supply names, values and the override test used for instances.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Texture.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInstanceConstant.h"
#include "SorvanixMaterialForms.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixValueText.h"
#include "Templates/Casts.h"

namespace
{
	/** What the read head found: a material interface or a function; an error was sent when neither. */
	struct FReadTarget
	{
		// The request's 'material' text, kept for lookups and error messages.
		FString Text;
		UMaterialInterface* Interface = nullptr;
		UMaterialFunction* Function = nullptr;
	};

	bool FindReadTarget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, const TCHAR* NotFoundHint, FReadTarget& Out)
	{
		// ParseMaterialRequest sends its own error on a bad body or missing field, so only false
		// is returned here.
		if (!SorvanixMaterials::ParseMaterialRequest(Request, OnComplete, TEXT("'material' field is required and must be a non-empty string"), Out.Text).IsValid())
		{
			return false;
		}
		Out.Interface = SorvanixUtils::FindMaterialInterface(Out.Text);
		// The function lookup runs only when no interface matched, so text that resolves as both
		// is treated as a material.
		Out.Function = Out.Interface ? nullptr : SorvanixUtils::FindMaterialFunction(Out.Text);
		if (!Out.Interface && !Out.Function)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("MATERIAL_NOT_FOUND"), FString::Printf(TEXT("Material not found: %s"), *Out.Text), {NotFoundHint});
			return false;
		}
		return true;
	}

	// Walks the fixed MaterialPropertyNames table and lists only properties with a connected input
	// node, in the table's order; the expression's object name and output name identify the source
	// pin.
	TArray<TSharedPtr<FJsonValue>> RootConnections(UMaterial* Material)
	{
		TArray<TSharedPtr<FJsonValue>> Entries;
		for (const FMaterialPropertyName& Row : SorvanixMaterials::MaterialPropertyNames)
		{
			UMaterialExpression* From = UMaterialEditingLibrary::GetMaterialPropertyInputNode(Material, Row.Property);
			if (!From)
			{
				continue;
			}
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("property"), Row.Name);
			Entry->SetStringField(TEXT("from"), From->GetName());
			Entry->SetStringField(TEXT("from_output"), UMaterialEditingLibrary::GetMaterialPropertyInputNodeOutputName(Material, Row.Property));
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Entries;
	}

	TSharedPtr<FJsonValue> ColourValue(const FLinearColor& Colour)
	{
		using SorvanixValueText::ForJson;
		// Emits [r,g,b,a] with alpha always included, each channel passed through ForJson.
		return MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueNumber>(ForJson(Colour.R)), MakeShared<FJsonValueNumber>(ForJson(Colour.G)),
			MakeShared<FJsonValueNumber>(ForJson(Colour.B)), MakeShared<FJsonValueNumber>(ForJson(Colour.A))});
	}

	TSharedPtr<FJsonValue> TextureValue(UTexture* Texture)
	{
		if (Texture)
		{
			return MakeShared<FJsonValueString>(Texture->GetPathName());
		}
		// A missing texture becomes an explicit JSON null, so the 'value' key is still written for
		// an unset texture parameter.
		return MakeShared<FJsonValueNull>();
	}

	/** One parameter kind: its list key, its names, its values on an instance and on a base material, and the instance's own override test. */
	struct FParameterKind
	{
		const TCHAR* Key;
		void (*Names)(UMaterialInterface*, TArray<FName>&);
		TSharedPtr<FJsonValue> (*InstanceValue)(UMaterialInstanceConstant*, FName);
		TSharedPtr<FJsonValue> (*BaseValue)(UMaterial*, FName);
		// Answers whether the instance itself stores a value for the name, as opposed to
		// inheriting it.
		bool (*Overrides)(const UMaterialInstance*, FName);
	};

	template <typename TEntry>
	bool HasGlobalEntry(const TArray<TEntry>& Entries, FName Name)
	{
		// Matches on parameter name only; the association and index inside ParameterInfo are not
		// compared.
		return Entries.ContainsByPredicate([Name](const TEntry& Entry) { return Entry.ParameterInfo.Name == Name; });
	}

	// One row per kind, in the order the lists appear in the response; the first three rows count
	// any stored entry as an override, while the switch row also requires the entry's bOverride
	// flag.
	const FParameterKind ParameterKinds[] = {
		{TEXT("scalar_parameters"), &UMaterialEditingLibrary::GetScalarParameterNames,
			[](UMaterialInstanceConstant* I, FName N) -> TSharedPtr<FJsonValue> { return MakeShared<FJsonValueNumber>(SorvanixValueText::ForJson(UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(I, N))); },
			[](UMaterial* M, FName N) -> TSharedPtr<FJsonValue> { return MakeShared<FJsonValueNumber>(SorvanixValueText::ForJson(UMaterialEditingLibrary::GetMaterialDefaultScalarParameterValue(M, N))); },
			[](const UMaterialInstance* I, FName N) { return HasGlobalEntry(I->ScalarParameterValues, N); }},
		{TEXT("vector_parameters"), &UMaterialEditingLibrary::GetVectorParameterNames,
			[](UMaterialInstanceConstant* I, FName N) { return ColourValue(UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(I, N)); },
			[](UMaterial* M, FName N) { return ColourValue(UMaterialEditingLibrary::GetMaterialDefaultVectorParameterValue(M, N)); },
			[](const UMaterialInstance* I, FName N) { return HasGlobalEntry(I->VectorParameterValues, N); }},
		{TEXT("texture_parameters"), &UMaterialEditingLibrary::GetTextureParameterNames,
			[](UMaterialInstanceConstant* I, FName N) { return TextureValue(UMaterialEditingLibrary::GetMaterialInstanceTextureParameterValue(I, N)); },
			[](UMaterial* M, FName N) { return TextureValue(UMaterialEditingLibrary::GetMaterialDefaultTextureParameterValue(M, N)); },
			[](const UMaterialInstance* I, FName N) { return HasGlobalEntry(I->TextureParameterValues, N); }},
		{TEXT("static_switch_parameters"), &UMaterialEditingLibrary::GetStaticSwitchParameterNames,
			[](UMaterialInstanceConstant* I, FName N) -> TSharedPtr<FJsonValue> { return MakeShared<FJsonValueBoolean>(UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(I, N)); },
			[](UMaterial* M, FName N) -> TSharedPtr<FJsonValue> { return MakeShared<FJsonValueBoolean>(UMaterialEditingLibrary::GetMaterialDefaultStaticSwitchParameterValue(M, N)); },
			[](const UMaterialInstance* I, FName N) {
				return I->StaticParameters.StaticSwitchParameters.ContainsByPredicate([N](const FStaticSwitchParameter& Entry) { return Entry.bOverride && Entry.ParameterInfo.Name == N; });
			}},
	};

	/** The value of a parameter on a material interface as the overview reports it; null when it has no value of that form. */
	TSharedPtr<FJsonValue> ValueOn(const FParameterKind& Kind, UMaterialInterface* Material, FName Name)
	{
		// Only Material Instance Constants and base materials produce a value; any other
		// interface, and a null pointer, yields null so the caller leaves the key out.
		if (UMaterialInstanceConstant* Instance = Cast<UMaterialInstanceConstant>(Material))
		{
			return Kind.InstanceValue(Instance, Name);
		}
		if (UMaterial* Base = Cast<UMaterial>(Material))
		{
			return Kind.BaseValue(Base, Name);
		}
		return nullptr;
	}

	void WriteParameterLists(UMaterialInterface* Asset, FJsonObject& Data)
	{
		// Instance is null for base materials, in which case entries carry only 'name' and
		// 'value'.
		UMaterialInstance* Instance = Cast<UMaterialInstance>(Asset);
		for (const FParameterKind& Kind : ParameterKinds)
		{
			TArray<FName> Names;
			// Names come from the asset being described, not from its parent.
			Kind.Names(Asset, Names);
			TArray<TSharedPtr<FJsonValue>> Entries;
			for (const FName Name : Names)
			{
				TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("name"), Name.ToString());
				if (TSharedPtr<FJsonValue> Value = ValueOn(Kind, Asset, Name))
				{
					Entry->SetField(TEXT("value"), Value);
				}
				if (Instance)
				{
					Entry->SetBoolField(TEXT("overridden"), Kind.Overrides(Instance, Name));
					// The parent value goes through ValueOn as well, so a null parent, or one that
					// is neither a constant instance nor a base material, leaves 'parent_value'
					// out.
					if (TSharedPtr<FJsonValue> ParentValue = ValueOn(Kind, Instance->Parent, Name))
					{
						Entry->SetField(TEXT("parent_value"), ParentValue);
					}
				}
				Entries.Add(MakeShared<FJsonValueObject>(Entry));
			}
			Data.SetArrayField(Kind.Key, Entries);
		}
	}

	FString ShadingModelText(const FMaterialShadingModelField& Models)
	{
		// An empty shading model field reads as 'None'; otherwise only the first model is named,
		// so a material with several models reports one.
		if (!Models.IsValid())
		{
			return TEXT("None");
		}
		return StaticEnum<EMaterialShadingModel>()->GetNameStringByValue((int64)Models.GetFirstShadingModel());
	}

	void WriteBaseSettings(UMaterial* Material, bool bEditorOpen, FJsonObject& Data)
	{
		Data.SetStringField(TEXT("type"), TEXT("material"));
		Data.SetBoolField(TEXT("editor_open"), bEditorOpen);
		Data.SetStringField(TEXT("domain"), StaticEnum<EMaterialDomain>()->GetNameStringByValue((int64)Material->MaterialDomain));
		Data.SetStringField(TEXT("blend_mode"), StaticEnum<EBlendMode>()->GetNameStringByValue((int64)Material->GetBlendMode()));
		Data.SetStringField(TEXT("shading_model"), ShadingModelText(Material->GetShadingModels()));
		Data.SetBoolField(TEXT("two_sided"), Material->IsTwoSided());
		Data.SetBoolField(TEXT("shading_model_from_expression"), Material->IsShadingModelFromMaterialExpression());
		// A connection on the front material input is taken as the sign of a Substrate material.
		Data.SetBoolField(TEXT("is_substrate"), UMaterialEditingLibrary::GetMaterialPropertyInputNode(Material, MP_FrontMaterial) != nullptr);
		Data.SetNumberField(TEXT("expression_count"), UMaterialEditingLibrary::GetNumMaterialExpressions(Material));
	}
}

namespace SorvanixMaterials
{
	// Exposes the same text outside this file, e.g. for the settings handler's response.
	FString ShadingModelName(const FMaterialShadingModelField& Models)
	{
		return ShadingModelText(Models);
	}
}

// Returns the full expression graph of a base material, or the function's JSON for a material
// function; instances get a 422 since they carry no graph.
bool FSorvanixModule::HandleDescribeMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FReadTarget Target;
	if (!FindReadTarget(Request, OnComplete, TEXT("Use search_assets with class_filter='Material' to find the correct path"), Target))
	{
		return true;
	}
	if (Target.Function)
	{
		SendSuccess(OnComplete, SorvanixMaterials::MaterialFunctionToJson(Target.Function));
		return true;
	}
	UMaterial* Asset = Cast<UMaterial>(Target.Interface);
	if (!Asset)
	{
		SendError(OnComplete, 422, TEXT("NOT_A_BASE_MATERIAL"), FString::Printf(TEXT("'%s' is a Material Instance, which has no node graph"), *Target.Text),
			{TEXT("Use read_material mode='overview' to inspect instance parameters and parent")});
		return true;
	}
	IAssetEditorInstance* Editor = nullptr;
	// Graph data is read from the returned material, while 'material' below always reports the
	// asset's path; 'editor_open' records whether an editor was found.
	UMaterial* Edited = SorvanixMaterials::ResolveEditedMaterial(Asset, Editor);
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("material"), Asset->GetPathName());
	Data->SetStringField(TEXT("type"), TEXT("material"));
	Data->SetBoolField(TEXT("editor_open"), Editor != nullptr);
	Data->SetArrayField(TEXT("root_connections"), RootConnections(Edited));
	TArray<TSharedPtr<FJsonValue>> Expressions;
	for (UMaterialExpression* Expression : Edited->GetExpressions())
	{
		if (Expression)
		{
			Expressions.Add(MakeShared<FJsonValueObject>(SorvanixMaterials::MaterialExpressionToJson(Expression)));
		}
	}
	// The count is taken before MoveTemp empties the local array, and it counts only the non-null
	// expressions added above.
	const int32 Count = Expressions.Num();
	Data->SetArrayField(TEXT("expressions"), MoveTemp(Expressions));
	Data->SetNumberField(TEXT("expression_count"), Count);
	SendSuccess(OnComplete, Data);
	return true;
}

// Produces a type-specific header and, for materials and instances, the four parameter lists;
// functions return early with their interface and expression count instead.
bool FSorvanixModule::HandleMaterialOverview(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FReadTarget Target;
	if (!FindReadTarget(Request, OnComplete, TEXT("Use search_assets with class_filter='Material' or 'MaterialInstanceConstant'"), Target))
	{
		return true;
	}
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	if (Target.Function)
	{
		Data->SetStringField(TEXT("material"), Target.Function->GetPathName());
		Data->SetStringField(TEXT("type"), TEXT("material_function"));
		// An empty description is left out rather than sent as an empty string.
		if (!Target.Function->Description.IsEmpty())
		{
			Data->SetStringField(TEXT("description"), Target.Function->Description);
		}
		SorvanixMaterials::WriteFunctionInterface(Target.Function, *Data);
		Data->SetNumberField(TEXT("expression_count"), Target.Function->GetExpressions().Num());
		SendSuccess(OnComplete, Data);
		return true;
	}
	Data->SetStringField(TEXT("material"), Target.Interface->GetPathName());
	if (UMaterial* Asset = Cast<UMaterial>(Target.Interface))
	{
		IAssetEditorInstance* Editor = nullptr;
		UMaterial* Edited = SorvanixMaterials::ResolveEditedMaterial(Asset, Editor);
		// Settings come from the resolved material, the same one the describe handler reads its
		// graph from.
		WriteBaseSettings(Edited, Editor != nullptr, *Data);
	}
	else if (UMaterialInstance* Instance = Cast<UMaterialInstance>(Target.Interface))
	{
		Data->SetStringField(TEXT("type"), TEXT("material_instance"));
		// An instance without a parent gets no 'parent' key; an interface that is neither a
		// material nor an instance gets no 'type' key at all.
		if (Instance->Parent)
		{
			Data->SetStringField(TEXT("parent"), Instance->Parent->GetPathName());
		}
	}
	// Parameter lists are read from the asset found, not from the resolved material used for the
	// settings above.
	WriteParameterLists(Target.Interface, *Data);
	SendSuccess(OnComplete, Data);
	return true;
}
