/*
 * Builds the JSON forms that the material tools return, and holds the helpers those tools share.
 * MaterialExpressionToJson produces the core node form: id, class without its prefix, title,
 * editor position, parameter name, function path, and input and output lists.
 * MaterialFunctionToJson puts that node form for each expression of a function beside the
 * function's declared inputs and outputs. ResolveEditedMaterial and RefreshMaterialEditor work as
 * a pair: the first picks the material to change and reports the editor holding it, and the second
 * updates that editor after the change. The remaining helpers look up root-input names, check
 * parameter names for letter-case clashes, list inputs for messages, read compile errors and parse
 * the common request head.
 */
#include "SorvanixMaterialForms.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixValueText.h"
#include "IMaterialEditor.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialFunction.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "Templates/Casts.h"

#include <limits>

namespace SorvanixMaterials
{
	// The row order sets the order replies use, and lookups return the first row whose name
	// matches with letter case ignored.
	const FMaterialPropertyName MaterialPropertyNames[18] = {
		{MP_BaseColor, TEXT("BaseColor")},
		{MP_Metallic, TEXT("Metallic")},
		{MP_Specular, TEXT("Specular")},
		{MP_Roughness, TEXT("Roughness")},
		{MP_Anisotropy, TEXT("Anisotropy")},
		{MP_EmissiveColor, TEXT("EmissiveColor")},
		{MP_Opacity, TEXT("Opacity")},
		{MP_OpacityMask, TEXT("OpacityMask")},
		{MP_Normal, TEXT("Normal")},
		{MP_Tangent, TEXT("Tangent")},
		{MP_WorldPositionOffset, TEXT("WorldPositionOffset")},
		{MP_SubsurfaceColor, TEXT("SubsurfaceColor")},
		{MP_AmbientOcclusion, TEXT("AmbientOcclusion")},
		{MP_Refraction, TEXT("Refraction")},
		{MP_PixelDepthOffset, TEXT("PixelDepthOffset")},
		{MP_Displacement, TEXT("Displacement")},
		{MP_FrontMaterial, TEXT("FrontMaterial")},
		{MP_MaterialAttributes, TEXT("MaterialAttributes")},
	};

	namespace
	{
		const TCHAR* const ClassPrefix = TEXT("MaterialExpression");

		FString NameOrNone(FName Name)
		{
			return Name.IsNone() ? FString(TEXT("None")) : Name.ToString();
		}

		/** An enumerator's reflected name, or the value's digits when the enum is not reflected. */
		template <typename TEnum>
		FString EnumText(TEnum Value)
		{
			const UEnum* Enum = StaticEnum<TEnum>();
			return Enum ? Enum->GetNameStringByValue((int64)Value) : FString::FromInt((int32)Value);
		}

		TArray<TSharedPtr<FJsonValue>> InputEntries(UMaterialExpression* Expression)
		{
			TArray<TSharedPtr<FJsonValue>> Entries;
			// Inputs whose pointer is null are skipped, but each entry keeps its real index, so
			// the listed indices can have gaps.
			const int32 Count = Expression->CountInputs();
			for (int32 Index = 0; Index < Count; ++Index)
			{
				const FExpressionInput* Input = Expression->GetInput(Index);
				if (!Input)
				{
					continue;
				}
				TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetNumberField(TEXT("index"), Index);
				Entry->SetStringField(TEXT("name"), NameOrNone(Expression->GetInputName(Index)));
				// An unconnected input has no "from" or "from_output" keys.
				Entry->SetBoolField(TEXT("connected"), Input->Expression != nullptr);
				if (Input->Expression)
				{
					// "from" is the source node's object name, the same text as the "id" in that
					// node's own form, so wires can be matched to nodes.
					Entry->SetStringField(TEXT("from"), Input->Expression->GetName());
					Entry->SetNumberField(TEXT("from_output"), Input->OutputIndex);
				}
				Entries.Add(MakeShared<FJsonValueObject>(Entry));
			}
			return Entries;
		}

		TArray<TSharedPtr<FJsonValue>> OutputEntries(UMaterialExpression* Expression)
		{
			TArray<TSharedPtr<FJsonValue>> Entries;
			const TArray<FExpressionOutput>& Outputs = Expression->GetOutputs();
			for (int32 Index = 0; Index < Outputs.Num(); ++Index)
			{
				TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetNumberField(TEXT("index"), Index);
				// An unnamed output shows as "None".
				Entry->SetStringField(TEXT("name"), NameOrNone(Outputs[Index].OutputName));
				Entries.Add(MakeShared<FJsonValueObject>(Entry));
			}
			return Entries;
		}

		/** "name" and "id"; the caller adds the rest. */
		TSharedPtr<FJsonObject> InterfaceEntry(FName Name, const UMaterialExpression* Expression)
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("name"), Name.ToString());
			Entry->SetStringField(TEXT("id"), Expression->GetName());
			return Entry;
		}
	}

	bool FindMaterialPropertyByName(const FString& Name, EMaterialProperty& OutProperty)
	{
		for (const FMaterialPropertyName& Row : MaterialPropertyNames)
		{
			// Only whole names match: "basecolor" finds MP_BaseColor, but "base" finds nothing.
			if (Name.Equals(Row.Name, ESearchCase::IgnoreCase))
			{
				OutProperty = Row.Property;
				return true;
			}
		}
		return false;
	}

	FString GetExpressionClassName(const UMaterialExpression* Expression)
	{
		FString Name = Expression->GetClass()->GetName();
		// "MaterialExpressionAdd" becomes "Add". A class without the prefix keeps its full name.
		if (Name.StartsWith(ClassPrefix, ESearchCase::IgnoreCase))
		{
			Name.RightChopInline(FCString::Strlen(ClassPrefix));
		}
		return Name;
	}

	/** A constant's title is its value: written as a value read writes, the shortest text that reads back as the same floats. */
	FString ConstantTitle(const UMaterialExpression* Expression)
	{
		using SorvanixValueText::FormatNumber;
		// A non-constant node gives empty text, which tells GetExpressionTitle to fall back to the
		// caption.
		if (const UMaterialExpressionConstant* Constant = Cast<UMaterialExpressionConstant>(Expression))
		{
			return FormatNumber(Constant->R);
		}
		if (const UMaterialExpressionConstant2Vector* Two = Cast<UMaterialExpressionConstant2Vector>(Expression))
		{
			return FString::Printf(TEXT("%s,%s"), *FormatNumber(Two->R), *FormatNumber(Two->G));
		}
		if (const UMaterialExpressionConstant3Vector* Three = Cast<UMaterialExpressionConstant3Vector>(Expression))
		{
			return FString::Printf(TEXT("%s,%s,%s"), *FormatNumber(Three->Constant.R), *FormatNumber(Three->Constant.G), *FormatNumber(Three->Constant.B));
		}
		if (const UMaterialExpressionConstant4Vector* Four = Cast<UMaterialExpressionConstant4Vector>(Expression))
		{
			return FString::Printf(TEXT("%s,%s,%s,%s"), *FormatNumber(Four->Constant.R), *FormatNumber(Four->Constant.G), *FormatNumber(Four->Constant.B),
				*FormatNumber(Four->Constant.A));
		}
		return FString();
	}

	FString GetExpressionTitle(const UMaterialExpression* Expression)
	{
		// A constant shows its value instead of its caption.
		if (FString Value = ConstantTitle(Expression); !Value.IsEmpty())
		{
			return Value;
		}
		TArray<FString> Captions;
		Expression->GetCaption(Captions);
		// Only the first caption line is used. A node with no captions falls back to the class
		// name.
		return Captions.Num() > 0 ? Captions[0] : GetExpressionClassName(Expression);
	}

	TSharedPtr<FJsonObject> MaterialExpressionToJson(UMaterialExpression* Expression)
	{
		TSharedPtr<FJsonObject> Form = MakeShared<FJsonObject>();
		Form->SetStringField(TEXT("id"), Expression->GetName());
		Form->SetStringField(TEXT("class"), GetExpressionClassName(Expression));
		Form->SetStringField(TEXT("title"), GetExpressionTitle(Expression));
		// These are the graph editor coordinates the node was created at or moved to.
		Form->SetNumberField(TEXT("pos_x"), Expression->MaterialExpressionEditorX);
		Form->SetNumberField(TEXT("pos_y"), Expression->MaterialExpressionEditorY);
		// The two parameter families are separate classes, so each is tried in turn, and only
		// parameter nodes get "parameter_name".
		if (const UMaterialExpressionParameter* Parameter = Cast<UMaterialExpressionParameter>(Expression))
		{
			Form->SetStringField(TEXT("parameter_name"), Parameter->ParameterName.ToString());
		}
		else if (const UMaterialExpressionTextureSampleParameter* Texture = Cast<UMaterialExpressionTextureSampleParameter>(Expression))
		{
			Form->SetStringField(TEXT("parameter_name"), Texture->ParameterName.ToString());
		}
		const UMaterialExpressionMaterialFunctionCall* Call = Cast<UMaterialExpressionMaterialFunctionCall>(Expression);
		// A function call node with no function assigned has no "function" key.
		if (Call && Call->MaterialFunction)
		{
			Form->SetStringField(TEXT("function"), Call->MaterialFunction->GetPathName());
		}
		Form->SetArrayField(TEXT("inputs"), InputEntries(Expression));
		Form->SetArrayField(TEXT("outputs"), OutputEntries(Expression));
		return Form;
	}

	void WriteFunctionInterface(UMaterialFunction* Function, FJsonObject& Data)
	{
		TArray<FFunctionExpressionInput> Inputs;
		TArray<FFunctionExpressionOutput> Outputs;
		Function->GetInputsAndOutputs(Inputs, Outputs);
		TArray<TSharedPtr<FJsonValue>> InputEntries;
		for (const FFunctionExpressionInput& Input : Inputs)
		{
			// Interface slots with a null expression are skipped.
			if (const UMaterialExpressionFunctionInput* Expression = Input.ExpressionInput)
			{
				TSharedPtr<FJsonObject> Entry = InterfaceEntry(Expression->InputName, Expression);
				Entry->SetStringField(TEXT("input_type"), EnumText(Expression->InputType));
				// Empty descriptions are left out rather than written as blank text.
				if (!Expression->Description.IsEmpty())
				{
					Entry->SetStringField(TEXT("description"), Expression->Description);
				}
				InputEntries.Add(MakeShared<FJsonValueObject>(Entry));
			}
		}
		TArray<TSharedPtr<FJsonValue>> OutputEntries;
		for (const FFunctionExpressionOutput& Output : Outputs)
		{
			if (const UMaterialExpressionFunctionOutput* Expression = Output.ExpressionOutput)
			{
				TSharedPtr<FJsonObject> Entry = InterfaceEntry(Expression->OutputName, Expression);
				if (!Expression->Description.IsEmpty())
				{
					Entry->SetStringField(TEXT("description"), Expression->Description);
				}
				OutputEntries.Add(MakeShared<FJsonValueObject>(Entry));
			}
		}
		Data.SetArrayField(TEXT("function_inputs"), InputEntries);
		Data.SetArrayField(TEXT("function_outputs"), OutputEntries);
	}

	TSharedPtr<FJsonObject> MaterialFunctionToJson(UMaterialFunction* Function)
	{
		TSharedPtr<FJsonObject> Form = MakeShared<FJsonObject>();
		Form->SetStringField(TEXT("material"), Function->GetPathName());
		Form->SetStringField(TEXT("type"), TEXT("material_function"));
		if (!Function->Description.IsEmpty())
		{
			Form->SetStringField(TEXT("description"), Function->Description);
		}
		WriteFunctionInterface(Function, *Form);
		TArray<TSharedPtr<FJsonValue>> Expressions;
		for (UMaterialExpression* Expression : Function->GetExpressions())
		{
			// Null entries in the function's expression list are skipped, so "expression_count"
			// counts only the listed nodes.
			if (Expression)
			{
				Expressions.Add(MakeShared<FJsonValueObject>(MaterialExpressionToJson(Expression)));
			}
		}
		// The count is taken before the move because MoveTemp leaves Expressions empty.
		const int32 Count = Expressions.Num();
		Form->SetArrayField(TEXT("expressions"), MoveTemp(Expressions));
		Form->SetNumberField(TEXT("expression_count"), Count);
		return Form;
	}

	UMaterial* ResolveEditedMaterial(UMaterial* Material, IAssetEditorInstance*& OutEditor)
	{
		// OutEditor is cleared first, so every early return leaves it null.
		OutEditor = nullptr;
		if (!Material)
		{
			return nullptr;
		}
		// Without GEditor there is no subsystem, and the asset itself is used.
		UAssetEditorSubsystem* Subsystem = GEditor ? GEditor->GetEditorSubsystem<UAssetEditorSubsystem>() : nullptr;
		// The false argument looks up an open editor without bringing it to the front.
		IAssetEditorInstance* Editor = Subsystem ? Subsystem->FindEditorForAsset(Material, false) : nullptr;
		if (!Editor || Editor->GetEditorName() != FName(TEXT("MaterialEditor")))
		{
			return Material;
		}
		// An editor by that name that is not a material editor (a plain asset view) edits the asset itself.
		IMaterialEditor* MaterialEditor = dynamic_cast<IMaterialEditor*>(Editor);
		// The editor's material can be a separate copy of the asset, and that copy is the one
		// changes must go into.
		UMaterial* Edited = MaterialEditor ? Cast<UMaterial>(MaterialEditor->GetMaterialInterface()) : nullptr;
		if (!Edited)
		{
			return Material;
		}
		// OutEditor is set only when the editor's own material is returned, which is the only case
		// that needs a refresh.
		OutEditor = Editor;
		return Edited;
	}

	void RefreshMaterialEditor(IAssetEditorInstance* Editor)
	{
		// A null or non-material editor fails the cast and nothing happens.
		IMaterialEditor* MaterialEditor = dynamic_cast<IMaterialEditor*>(Editor);
		if (MaterialEditor)
		{
			MaterialEditor->UpdateMaterialAfterGraphChange();
			MaterialEditor->NotifyExternalMaterialChange();
			MaterialEditor->ForceRefreshExpressionPreviews();
		}
	}

	TOptional<FName> GetParameterName(const UMaterialExpression* Expression)
	{
		if (const UMaterialExpressionParameter* Parameter = Cast<UMaterialExpressionParameter>(Expression))
		{
			return Parameter->ParameterName;
		}
		if (const UMaterialExpressionTextureSampleParameter* Texture = Cast<UMaterialExpressionTextureSampleParameter>(Expression))
		{
			return Texture->ParameterName;
		}
		return {};
	}

	FString WhyNotParameterName(const UMaterial* Material, const UMaterialExpression* Expression, const FString& Name)
	{
		for (const UMaterialExpression* Other : Material->GetExpressions())
		{
			// Null entries and the node being renamed are skipped, and a null Expression skips
			// nothing. Non-parameter nodes give empty text, which never clashes with a non-empty
			// name.
			const TOptional<FName> Held = Other && Other != Expression ? GetParameterName(Other) : TOptional<FName>();
			const FString HeldText = Held.IsSet() ? Held->ToString() : FString();
			// Held "Rough" with Name "rough" is refused, while held "Rough" with Name "Rough"
			// passes, because the two nodes then share one parameter.
			if (HeldText.Equals(Name, ESearchCase::IgnoreCase) && !HeldText.Equals(Name, ESearchCase::CaseSensitive))
			{
				return FString::Printf(TEXT("Invalid name '%s': the material already has the parameter '%s' (node %s); parameter names that differ only in letter case are one parameter to the engine, so use '%s' to share it or another name"),
					*Name, *HeldText, *Other->GetName(), *HeldText);
			}
		}
		return FString();
	}

	FString ListExpressionInputs(UMaterialExpression* Expression)
	{
		if (!Expression)
		{
			return TEXT("(none)");
		}
		TArray<FString> Entries;
		// Inputs with a null pointer are left out, and the rest keep their real index.
		for (int32 Index = 0; Index < Expression->CountInputs(); ++Index)
		{
			if (!Expression->GetInput(Index))
			{
				continue;
			}
			const FName Name = Expression->GetInputName(Index);
			// An unnamed input is shown as empty quotes with a hint, because an empty to_input
			// addresses it.
			Entries.Add(Name.IsNone() ? FString::Printf(TEXT("[%d] \"\" (unnamed \u2014 pass to_input:\"\")"), Index)
									  : FString::Printf(TEXT("[%d] \"%s\""), Index, *Name.ToString()));
		}
		// A node with no usable inputs reads "(no inputs)" instead of an empty list.
		return Entries.Num() > 0 ? FString::Join(Entries, TEXT(", ")) : FString(TEXT("(no inputs)"));
	}

	TArray<FString> GetCompileErrors(UMaterial* Material)
	{
		// A null material or a missing resource for that feature level gives an empty error list.
		const FMaterialResource* Resource = Material ? Material->GetMaterialResource(GMaxRHIFeatureLevel) : nullptr;
		return Resource ? Resource->GetCompileErrors() : TArray<FString>();
	}

	TSharedPtr<FJsonObject> ParseMaterialRequest(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, const TCHAR* MissingMessage, FString& OutMaterialText)
	{
		const TSharedPtr<FJsonObject> Body = FSorvanixModule::ParseRequestBody(Request);
		if (!Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return nullptr;
		}
		// An empty "material" string is treated the same as a missing one.
		if (!Body->TryGetStringField(TEXT("material"), OutMaterialText) || OutMaterialText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), MissingMessage, {});
			return nullptr;
		}
		return Body;
	}

	bool IsFiniteFloat(double Value)
	{
		// NaN and infinities fail. So does 1e39: it is finite as a double but larger than the
		// biggest float, so it could not be stored as one.
		return FMath::IsFinite(Value) && FMath::Abs(Value) <= (double)std::numeric_limits<float>::max();
	}
}
