/*
 * Edits and compiles base materials over HTTP. The manage handler resolves the target and opens an
 * undo transaction. It then applies the blend mode, shading model and domain named in the request
 * through the EnumSettings table, plus an optional two_sided flag, recompiles, and reports what
 * was applied, what was rejected and the resulting settings. The compile handler recompiles and
 * returns the compile errors with shader statistics. Both work on the material
 * ResolveEditedMaterial returns and refresh the material editor when one was found.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "MaterialEditingLibrary.h"
#include "ScopedTransaction.h"
#include "GraphEditing/SorvanixEditing.h"
#include "SorvanixMaterialForms.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"

namespace
{
	// Sampler count above which the compile response adds a warning; the warning text states 16 on
	// its own, so both must agree.
	constexpr int32 SamplerLimit = 16;

	/** One enum setting of manage_material: its key, enum, prefix, refusal text and how it is applied. */
	struct FEnumSetting
	{
		const TCHAR* Key;
		UEnum* (*Enum)();
		const TCHAR* Prefix;
		const TCHAR* Refusal;
		// Writes the looked-up enum value to the material; the shading model goes through
		// SetShadingModel rather than a direct field write.
		void (*Apply)(UMaterial*, int64);
	};

	// Settings are read and applied in this row order, before two_sided.
	const FEnumSetting EnumSettings[] = {
		{TEXT("blend_mode"), &StaticEnum<EBlendMode>, TEXT("BLEND_"), TEXT("unknown blend mode '%s' (e.g. Opaque, Masked, Translucent, Additive, Modulate)"),
			[](UMaterial* M, int64 V) { M->BlendMode = (EBlendMode)V; }},
		{TEXT("shading_model"), &StaticEnum<EMaterialShadingModel>, TEXT("MSM_"), TEXT("unknown shading model '%s' (e.g. DefaultLit, Unlit, Subsurface, ClearCoat)"),
			[](UMaterial* M, int64 V) { M->SetShadingModel((EMaterialShadingModel)V); }},
		{TEXT("domain"), &StaticEnum<EMaterialDomain>, TEXT("MD_"), TEXT("unknown domain '%s' (e.g. Surface, DeferredDecal, LightFunction, PostProcess, UI)"),
			[](UMaterial* M, int64 V) { M->MaterialDomain = (EMaterialDomain)V; }},
	};

	/** The value Text names (with or without the prefix); none for the hidden, count and maximum entries, which name no real setting. */
	TOptional<int64> LookUpSetting(const FEnumSetting& Setting, const FString& Text)
	{
		const UEnum* Enum = Setting.Enum();
		// The text is first tried as given, then with the prefix, so both 'Masked' and
		// 'BLEND_Masked' can name the same entry.
		int32 Index = Enum->GetIndexByNameString(Text);
		if (Index == INDEX_NONE)
		{
			Index = Enum->GetIndexByNameString(FString(Setting.Prefix) + Text);
		}
		// The last entry counts as the generated maximum only when the enum reports one, so a name
		// that resolves to a trailing _MAX entry is refused here.
		const bool bMax = Index == Enum->NumEnums() - 1 && Enum->ContainsExistingMax();
		if (Index == INDEX_NONE || bMax || Enum->HasMetaData(TEXT("Hidden"), Index))
		{
			return {};
		}
		return Enum->GetValueByIndex(Index);
	}

	// Builds one report item, {"field": Field, Key: Text}, with Key being 'value' for applied
	// settings and 'error' for rejected ones.
	TSharedPtr<FJsonValue> Entry(const TCHAR* Field, const TCHAR* Key, const FString& Text)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("field"), Field);
		Object->SetStringField(Key, Text);
		return MakeShared<FJsonValueObject>(Object);
	}

	/** The base material a settings tool works on; an error was sent when there is none or it is out of scope. */
	UMaterial* FindSettingsMaterial(const FHttpResultCallback& OnComplete, const FString& OutText)
	{
		// A material instance fails the cast and gets the same 404 as a missing asset.
		UMaterial* Asset = Cast<UMaterial>(SorvanixUtils::FindMaterialInterface(OutText));
		if (!Asset)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("MATERIAL_NOT_FOUND"), FString::Printf(TEXT("Base material not found (instances inherit settings): %s"), *OutText), {});
			return nullptr;
		}
		// CheckEditableScope sends its own error when it refuses, so the caller only sees null.
		return SorvanixEditing::CheckEditableScope(Asset, OnComplete) ? Asset : nullptr;
	}

	TSharedPtr<FJsonObject> StatisticsJson(const FMaterialStatistics& Stats, bool& bOutAvailable)
	{
		// All-zero pixel instruction and sampler counts are read as no statistics, and 'available'
		// is then false.
		bOutAvailable = Stats.NumPixelShaderInstructions > 0 || Stats.NumSamplers > 0;
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetBoolField(TEXT("available"), bOutAvailable);
		Object->SetNumberField(TEXT("vertex_shader_instructions"), Stats.NumVertexShaderInstructions);
		Object->SetNumberField(TEXT("pixel_shader_instructions"), Stats.NumPixelShaderInstructions);
		Object->SetNumberField(TEXT("samplers"), Stats.NumSamplers);
		Object->SetNumberField(TEXT("texture_samples_pixel"), Stats.NumPixelTextureSamples);
		Object->SetNumberField(TEXT("texture_samples_vertex"), Stats.NumVertexTextureSamples);
		Object->SetNumberField(TEXT("virtual_texture_samples"), Stats.NumVirtualTextureSamples);
		return Object;
	}
}

// Applies whatever settings the request names and reports each one as applied or rejected;
// rejections never fail the request, and the material is recompiled even when nothing was applied.
bool FSorvanixModule::HandleManageMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FString MaterialText;
	const TSharedPtr<FJsonObject> Body = SorvanixMaterials::ParseMaterialRequest(Request, OnComplete, TEXT("'material' is required"), MaterialText);
	if (!Body.IsValid())
	{
		return true;
	}
	UMaterial* Asset = FindSettingsMaterial(OnComplete, MaterialText);
	if (!Asset)
	{
		return true;
	}
	IAssetEditorInstance* Editor = nullptr;
	UMaterial* Edited = SorvanixMaterials::ResolveEditedMaterial(Asset, Editor);
	FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "ManageMaterial", "Edit Material Settings"));
	// Modify runs before any setting changes so the transaction can undo them together.
	Edited->Modify();

	TArray<TSharedPtr<FJsonValue>> Applied;
	TArray<TSharedPtr<FJsonValue>> Rejected;
	for (const FEnumSetting& Setting : EnumSettings)
	{
		const TSharedPtr<FJsonValue> Value = Body->TryGetField(Setting.Key);
		FString Text;
		if (!Value.IsValid())
		{
			continue;
		}
		// A setting given as anything but its name (5, true) is reported, never dropped silently.
		if (Value->Type != EJson::String || !Value->TryGetString(Text))
		{
			Rejected.Add(Entry(Setting.Key, TEXT("error"), FString::Printf(TEXT("'%s' must be given by name, as text"), Setting.Key)));
			continue;
		}
		// A recognized name is applied at once; the recorded value is the text as sent, e.g.
		// 'Masked', not the enum's full name.
		if (const TOptional<int64> Found = LookUpSetting(Setting, Text))
		{
			Setting.Apply(Edited, *Found);
			Applied.Add(Entry(Setting.Key, TEXT("value"), Text));
		}
		else
		{
			Rejected.Add(Entry(Setting.Key, TEXT("error"), FString::Printf(Setting.Refusal, *Text)));
		}
	}
	const TSharedPtr<FJsonValue> TwoSided = Body->TryGetField(TEXT("two_sided"));
	// Only a JSON boolean is accepted; "true" as a string, or 1, lands in the rejected list.
	if (TwoSided.IsValid() && TwoSided->Type == EJson::Boolean)
	{
		Edited->TwoSided = TwoSided->AsBool();
		Applied.Add(Entry(TEXT("two_sided"), TEXT("value"), Edited->TwoSided ? TEXT("true") : TEXT("false")));
	}
	else if (TwoSided.IsValid())
	{
		Rejected.Add(Entry(TEXT("two_sided"), TEXT("error"), TEXT("'two_sided' must be true or false")));
	}
	UMaterialEditingLibrary::RecompileMaterial(Edited);
	if (Editor)
	{
		SorvanixMaterials::RefreshMaterialEditor(Editor);
	}

	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("material"), Asset->GetPathName());
	Data->SetArrayField(TEXT("applied"), Applied);
	Data->SetArrayField(TEXT("rejected"), Rejected);
	// The reported settings are read back from the edited material after recompiling, so they show
	// its final state rather than echoing the request.
	Data->SetStringField(TEXT("blend_mode"), StaticEnum<EBlendMode>()->GetNameStringByValue((int64)Edited->GetBlendMode()));
	Data->SetStringField(TEXT("shading_model"), SorvanixMaterials::ShadingModelName(Edited->GetShadingModels()));
	Data->SetStringField(TEXT("domain"), StaticEnum<EMaterialDomain>()->GetNameStringByValue((int64)Edited->MaterialDomain));
	Data->SetBoolField(TEXT("two_sided"), Edited->IsTwoSided());
	SendSuccess(OnComplete, Data);
	return true;
}

// Only base materials compile here; instances get a 422 pointing to parameter edits.
bool FSorvanixModule::HandleCompileMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FString MaterialText;
	const TSharedPtr<FJsonObject> Body = SorvanixMaterials::ParseMaterialRequest(Request, OnComplete, TEXT("'material' field is required and must be a non-empty string"), MaterialText);
	if (!Body.IsValid())
	{
		return true;
	}
	UMaterialInterface* Found = SorvanixUtils::FindMaterialInterface(MaterialText);
	if (!Found)
	{
		SendError(OnComplete, 404, TEXT("MATERIAL_NOT_FOUND"), FString::Printf(TEXT("Material not found: %s"), *MaterialText), {});
		return true;
	}
	UMaterial* Asset = Cast<UMaterial>(Found);
	if (!Asset)
	{
		SendError(OnComplete, 422, TEXT("NOT_A_BASE_MATERIAL"), FString::Printf(TEXT("'%s' is a Material Instance; it has no shaders of its own to compile"), *MaterialText),
			{TEXT("Instances inherit their parent's shaders \u2014 edit parameters instead")});
		return true;
	}
	IAssetEditorInstance* Editor = nullptr;
	UMaterial* Edited = SorvanixMaterials::ResolveEditedMaterial(Asset, Editor);
	UMaterialEditingLibrary::RecompileMaterial(Edited);
	if (Editor)
	{
		SorvanixMaterials::RefreshMaterialEditor(Editor);
	}
	// Errors are collected after recompiling, and 'success' and 'status' follow solely from
	// whether any were found.
	const TArray<FString> Errors = SorvanixMaterials::GetCompileErrors(Edited);
	const FMaterialStatistics Stats = UMaterialEditingLibrary::GetStatistics(Edited);
	bool bAvailable = false;
	TSharedPtr<FJsonObject> Statistics = StatisticsJson(Stats, bAvailable);

	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("material"), Asset->GetPathName());
	Data->SetBoolField(TEXT("success"), Errors.Num() == 0);
	Data->SetStringField(TEXT("status"), Errors.Num() == 0 ? TEXT("compiled") : TEXT("error"));
	Data->SetNumberField(TEXT("errors"), Errors.Num());
	Data->SetArrayField(TEXT("messages"), FSorvanixModule::ToJsonStrings(Errors));
	Data->SetObjectField(TEXT("statistics"), Statistics);
	// The warning needs both available statistics and more than SamplerLimit samplers, so 18
	// samplers warns and 16 does not.
	if (bAvailable && Stats.NumSamplers > SamplerLimit)
	{
		Data->SetStringField(TEXT("warning"), FString::Printf(TEXT("Uses %d samplers (limit is 16) \u2014 share samplers (Shared:Wrap) or pack textures"), Stats.NumSamplers));
	}
	SendSuccess(OnComplete, Data);
	return true;
}
