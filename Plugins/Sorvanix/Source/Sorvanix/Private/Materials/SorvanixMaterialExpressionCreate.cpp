/*
 * Handles a request that adds one expression node to a base material and answers with the new
 * node's JSON form. It reads the body, finds the material, and turns the node text into a concrete
 * expression class. Names are normalized before matching: the "MaterialExpression" prefix is cut,
 * spaces and underscores are dropped and the text is lowered. Candidates are then ranked by
 * class-name equality, caption match, prefix and substring. Next it reads an optional position and
 * parameter name and creates the node in an undoable transaction. The node goes into the material
 * an open editor is editing when there is one, and that editor is refreshed afterwards. The
 * handler returns true on every path.
 */
#include "Dom/JsonObject.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialExpressions.h"
#include "ScopedTransaction.h"
#include "GraphEditing/SorvanixEditing.h"
#include "SorvanixMaterialForms.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	const TCHAR* const ExpressionClassPrefix = TEXT("MaterialExpression");

	FString StripClassPrefix(const FString& Name)
	{
		// The prefix test ignores letter case, so "MaterialExpressionMultiply" and
		// "materialexpressionmultiply" both become "Multiply". A name that is exactly the prefix
		// becomes empty.
		return Name.StartsWith(ExpressionClassPrefix, ESearchCase::IgnoreCase) ? Name.RightChop(FCString::Strlen(ExpressionClassPrefix)) : Name;
	}

	/** Every concrete, current expression class, as the class registry lists them. */
	TArray<UClass*> CandidateClasses()
	{
		TArray<UClass*> Derived;
		// The true flag collects every descendant, not only direct subclasses.
		GetDerivedClasses(UMaterialExpression::StaticClass(), Derived, true);
		// Abstract, deprecated and superseded classes are dropped, so they can never be resolved
		// or offered as suggestions.
		Derived.RemoveAll([](const UClass* Class) { return Class->HasAnyClassFlags(CLASS_Abstract | CLASS_Deprecated | CLASS_NewerVersionExists); });
		return Derived;
	}

	/** Whether the node's title (the caption the graph and the describer show, "Lerp") reads as Key. */
	bool CaptionMatches(UClass* Class, const FString& Key)
	{
		// The class default object supplies the caption without creating a node. When the cast
		// fails, Captions stays empty and the match is false.
		const UMaterialExpression* Defaults = Cast<UMaterialExpression>(Class->GetDefaultObject());
		TArray<FString> Captions;
		if (Defaults)
		{
			Defaults->GetCaption(Captions);
		}
		// Each caption is normalized the same way as Key, so a caption "Texture Sample" matches
		// the key "texturesample".
		return Captions.ContainsByPredicate([&Key](const FString& Caption) { return SorvanixUtils::NormalizeExpressionName(Caption).Equals(Key, ESearchCase::IgnoreCase); });
	}

	/** Whether nodes of the class carry a parameter name (scalar, vector, switch and texture parameters). */
	bool IsParameterClass(const UClass* Class)
	{
		// IsChildOf also holds for the base classes themselves.
		return Class->IsChildOf(UMaterialExpressionParameter::StaticClass()) || Class->IsChildOf(UMaterialExpressionTextureSampleParameter::StaticClass());
	}

	void SetParameterName(UMaterialExpression* Expression, const FName Name)
	{
		if (UMaterialExpressionParameter* Parameter = Cast<UMaterialExpressionParameter>(Expression))
		{
			Parameter->ParameterName = Name;
		}
		else if (UMaterialExpressionTextureSampleParameter* Texture = Cast<UMaterialExpressionTextureSampleParameter>(Expression))
		{
			Texture->ParameterName = Name;
		}
	}

	/** A request position: a whole number in the 32-bit range (fractions cut toward zero); false for anything else. */
	bool ReadPosition(const FJsonObject& Body, const TCHAR* Key, int32& OutValue)
	{
		// A missing field counts as position 0 and is accepted.
		OutValue = 0;
		const TSharedPtr<FJsonValue> Value = Body.TryGetField(Key);
		if (!Value.IsValid())
		{
			return true;
		}
		double Number = 0.0;
		FString Ignored;
		// The reader's error text is thrown away because the caller sends its own message for both
		// fields.
		if (!SorvanixToolArgs::ReadNumberValue(Value, Key, -2147483648.0, 2147483647.0, Number, Ignored))
		{
			return false;
		}
		// The cast cuts toward zero: 12.9 becomes 12 and -3.7 becomes -3.
		OutValue = (int32)Number;
		return true;
	}
}

namespace SorvanixUtils
{
	FString NormalizeExpressionName(const FString& Name)
	{
		// "Texture_Sample" becomes "texturesample". Spaces are removed before the trim, so the
		// trim only strips other whitespace at the ends.
		FString Key = Name.Replace(TEXT(" "), TEXT("")).Replace(TEXT("_"), TEXT(""));
		Key.TrimStartAndEndInline();
		return Key.ToLower();
	}

	UClass* ResolveMaterialExpressionClass(const FString& Name, TArray<FString>* OutSuggestions)
	{
		// An empty key, from blank text or text that is only the prefix, returns null with no
		// suggestions.
		const FString Key = NormalizeExpressionName(StripClassPrefix(Name.TrimStartAndEnd()));
		if (Key.IsEmpty())
		{
			return nullptr;
		}
		TArray<UClass*> Exact;
		TArray<UClass*> Prefix;
		TArray<UClass*> Contains;
		TArray<UClass*> ByCaption;
		// Each class goes into at most one bucket, the first test it passes, so a caption match
		// takes precedence over a prefix match for the same class.
		for (UClass* Class : CandidateClasses())
		{
			const FString ClassKey = NormalizeExpressionName(StripClassPrefix(Class->GetName()));
			// A class whose name is only the prefix has an empty key, which would match every
			// prefix and substring test, so it is skipped.
			if (ClassKey.IsEmpty())
			{
				continue;
			}
			if (ClassKey.Equals(Key, ESearchCase::IgnoreCase))
			{
				Exact.Add(Class);
			}
			else if (CaptionMatches(Class, Key))
			{
				ByCaption.Add(Class);
			}
			else if (ClassKey.StartsWith(Key, ESearchCase::IgnoreCase))
			{
				Prefix.Add(Class);
			}
			else if (ClassKey.Contains(Key, ESearchCase::IgnoreCase))
			{
				Contains.Add(Class);
			}
		}
		// Two or more exact matches block every later bucket, and suggestions are then drawn only
		// from the prefix or substring buckets.
		if (Exact.Num() == 1)
		{
			return Exact[0];
		}
		// The node's title names it when no class name does ("Lerp" is Linear Interpolate).
		if (Exact.Num() == 0 && ByCaption.Num() == 1)
		{
			return ByCaption[0];
		}
		// A lone prefix match wins even when several captions matched. For example, with no exact
		// class and one class key starting with "mul", that class is returned.
		if (Exact.Num() == 0 && Prefix.Num() == 1)
		{
			return Prefix[0];
		}
		// Substring matches count only when no class key starts with the key.
		if (Exact.Num() == 0 && Prefix.Num() == 0 && Contains.Num() == 1)
		{
			return Contains[0];
		}
		if (OutSuggestions)
		{
			// Prefix matches are offered when there are any, otherwise substring matches. Tied
			// exact or caption matches are never offered.
			for (const UClass* Class : Prefix.Num() > 0 ? Prefix : Contains)
			{
				OutSuggestions->Add(StripClassPrefix(Class->GetName()));
			}
		}
		return nullptr;
	}
}

bool FSorvanixModule::HandleCreateMaterialExpression(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FString MaterialText;
	// On a null body the parser has already sent its error reply.
	const TSharedPtr<FJsonObject> Body = SorvanixMaterials::ParseMaterialRequest(Request, OnComplete, TEXT("'material' is required"), MaterialText);
	if (!Body.IsValid())
	{
		return true;
	}
	FString NodeText;
	if (!Body->TryGetStringField(TEXT("node"), NodeText) || NodeText.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'node' (expression type, e.g. \"Multiply\") is required"), {});
		return true;
	}
	// A material instance fails this cast and gets the 404 reply.
	UMaterial* Asset = Cast<UMaterial>(SorvanixUtils::FindMaterialInterface(MaterialText));
	if (!Asset)
	{
		SendError(OnComplete, 404, TEXT("MATERIAL_NOT_FOUND"), FString::Printf(TEXT("Base material not found (instances cannot hold expressions): %s"), *MaterialText), {});
		return true;
	}
	if (!SorvanixEditing::CheckEditableScope(Asset, OnComplete))
	{
		return true;
	}
	TArray<FString> Offered;
	// Offered is filled only when resolution fails, and it feeds the "Did you mean" hint.
	UClass* ExpressionClass = SorvanixUtils::ResolveMaterialExpressionClass(NodeText, &Offered);
	if (!ExpressionClass)
	{
		TArray<FString> Suggestions;
		if (Offered.Num() > 0)
		{
			Suggestions.Add(FString::Printf(TEXT("Did you mean: %s"), *FString::Join(Offered, TEXT(", "))));
		}
		Suggestions.Add(TEXT("Use the friendly node name, e.g. Multiply, Add, Lerp, TextureSample, ScalarParameter, Constant3Vector"));
		SendError(OnComplete, 422, TEXT("UNKNOWN_NODE_TYPE"), FString::Printf(TEXT("Could not resolve expression type '%s'"), *NodeText), Suggestions);
		return true;
	}
	int32 PosX = 0;
	int32 PosY = 0;
	// A bad pos_x short-circuits the read, so pos_y is not read.
	if (!ReadPosition(*Body, TEXT("pos_x"), PosX) || !ReadPosition(*Body, TEXT("pos_y"), PosY))
	{
		SendError(OnComplete, 400, TEXT("INVALID_FIELD"), TEXT("'pos_x' and 'pos_y' must be finite numbers within the 32-bit integer range"), {});
		return true;
	}

	// Only a parameter node carries a name; on any other node the key is ignored, and the reply,
	// which shows "parameter_name" for parameter nodes only, says so by leaving it out.
	FString ParameterName;
	// A missing key leaves the name empty, and an empty name later skips both the name check and
	// naming the node.
	Body->TryGetStringField(TEXT("parameter_name"), ParameterName);
	if (!IsParameterClass(ExpressionClass))
	{
		ParameterName.Reset();
	}

	IAssetEditorInstance* Editor = nullptr;
	// Edited may be the open editor's copy. The name check and the creation both use it, so the
	// name is checked against the same graph that receives the node.
	UMaterial* Edited = SorvanixMaterials::ResolveEditedMaterial(Asset, Editor);
	// The expression argument is null because the node does not exist yet, so every existing
	// parameter node is compared.
	const FString Unfit = ParameterName.IsEmpty() ? FString() : SorvanixMaterials::WhyNotParameterName(Edited, nullptr, ParameterName);
	if (!Unfit.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("INVALID_NAME"), Unfit, {});
		return true;
	}
	// The transaction opens only after every check has passed, so a rejected request leaves
	// nothing in the undo history. Modify records the material before the node is added.
	FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "CreateMaterialExpression", "Create Material Expression"));
	Edited->Modify();
	UMaterialExpression* Expression = UMaterialEditingLibrary::CreateMaterialExpression(Edited, ExpressionClass, PosX, PosY);
	if (!Expression)
	{
		// Cancelling keeps an empty, failed creation out of the undo history.
		Transaction.Cancel();
		SendError(OnComplete, 500, TEXT("CREATE_FAILED"), FString::Printf(TEXT("Failed to create '%s'"), *NodeText), {});
		return true;
	}
	if (!ParameterName.IsEmpty())
	{
		// The name is set after creation, and the package is marked dirty so the rename is saved.
		SetParameterName(Expression, FName(*ParameterName));
		Expression->MarkPackageDirty();
	}
	if (Editor)
	{
		// A refresh is needed only when the node went into an open editor's copy.
		SorvanixMaterials::RefreshMaterialEditor(Editor);
	}
	// The reply carries the node's id, which later calls use to address it.
	TSharedPtr<FJsonObject> Data = SorvanixMaterials::MaterialExpressionToJson(Expression);
	Data->SetStringField(TEXT("note"), TEXT("Node created. Use edit_material to set property values and wire connections by this node's id, then compile_material to verify."));
	SendSuccess(OnComplete, Data);
	return true;
}
