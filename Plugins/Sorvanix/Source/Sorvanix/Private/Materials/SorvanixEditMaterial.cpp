/*
 * Answers an HTTP request that applies a JSON batch of edits to a base material's expression
 * graph: connect, disconnect, set a property or delete an expression. The handler checks the body,
 * resolves the material and the copy being edited, and opens a transaction before running
 * anything. RunOperations then builds one FMaterialEditOperation per entry, and every entry shares
 * one FMaterialBatchNames. That shared index lets a deletion early in the batch change what later
 * look-ups find. Each entry gives a record with its index, action, success and error. An atomic
 * batch with any failure is cancelled; any other batch is recompiled and its compile errors are
 * reported.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "MaterialEditingLibrary.h"
#include "GraphEditing/SorvanixEditing.h"
#include "SorvanixMaterialForms.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"

namespace
{
	/**
	 * The batch's look-up of expressions by name: the material's expressions are read once, at the
	 * first look-up, so that each operation does not walk them all. Names compare without letter
	 * case and the first expression of a name in the material's order is found, as a walk finds it.
	 * A deletion takes its expression out, so the next of that name, if any, is found after it.
	 */
	class FMaterialBatchNames
	{
	public:
		explicit FMaterialBatchNames(UMaterial* InMaterial)
			: Material(InMaterial)
		{
		}

		UMaterialExpression* Find(const FString& Name)
		{
			// A name never made names no expression.
			const FName Wanted = Name.IsEmpty() ? FName() : FName(*Name, FNAME_Find);
			// An empty name and a name that no FName was ever made for both end here, before the
			// index is built.
			if (Wanted.IsNone())
			{
				return nullptr;
			}
			if (!ByName.IsSet())
			{
				TMap<FName, TArray<UMaterialExpression*>>& Index = ByName.Emplace();
				for (UMaterialExpression* Expression : Material->GetExpressions())
				{
					if (Expression)
					{
						// FName keys compare without letter case, so names that differ only in
						// case share one list, kept in the material's order.
						Index.FindOrAdd(Expression->GetFName()).Add(Expression);
					}
				}
			}
			const TArray<UMaterialExpression*>* Found = ByName->Find(Wanted);
			// A list emptied by deletions stays in the map, which is why an empty list is checked
			// for as well as a missing one.
			return Found && Found->Num() > 0 ? (*Found)[0] : nullptr;
		}

		void NoteDeleted(UMaterialExpression* Expression)
		{
			// If the index was never built, there is nothing to update: its first build reads the
			// material after the deletion.
			if (ByName.IsSet())
			{
				if (TArray<UMaterialExpression*>* Named = ByName->Find(Expression->GetFName()))
				{
					Named->RemoveSingle(Expression);
				}
			}
		}

	private:
		UMaterial* Material;
		TOptional<TMap<FName, TArray<UMaterialExpression*>>> ByName;
	};

	/** One operation of the batch, read from its JSON object; Run answers the failure text, or empty on success. */
	class FMaterialEditOperation
	{
	public:
		FMaterialEditOperation(UMaterial* InMaterial, FMaterialBatchNames& InNames, const FJsonObject& InOp)
			: Material(InMaterial)
			, Names(InNames)
			, Op(InOp)
		{
		}

		// Actions match without letter case; a missing action arrives as an empty string and gets
		// the unknown-action text.
		FString Run(const FString& Action)
		{
			if (Action.Equals(TEXT("connect"), ESearchCase::IgnoreCase))
			{
				return Connect();
			}
			if (Action.Equals(TEXT("disconnect"), ESearchCase::IgnoreCase))
			{
				return Disconnect();
			}
			if (Action.Equals(TEXT("set_property"), ESearchCase::IgnoreCase))
			{
				return SetProperty();
			}
			if (Action.Equals(TEXT("delete_node"), ESearchCase::IgnoreCase))
			{
				return DeleteNode();
			}
			return FString::Printf(TEXT("unknown action '%s'"), *Action);
		}

	private:
		// A missing field gives an empty string, which the name look-ups below then report as not
		// found.
		FString Text(const TCHAR* Key) const
		{
			FString Value;
			Op.TryGetStringField(Key, Value);
			return Value;
		}

		UMaterialExpression* Find(const FString& Name) const { return Names.Find(Name); }

		/** The root input "to_property" names; an error text when the name is not in the table. */
		FString FindProperty(EMaterialProperty& OutProperty, FString& OutName) const
		{
			OutName = Text(TEXT("to_property"));
			if (!SorvanixMaterials::FindMaterialPropertyByName(OutName, OutProperty))
			{
				return FString::Printf(TEXT("unknown material property '%s'"), *OutName);
			}
			return FString();
		}

		/**
		 * The output "from_output" names on From: an output name, or (as the tool describes it) the
		 * output's index counted from 0. An error text when the index names no output by name.
		 */
		FString ReadFromOutput(UMaterialExpression* From, FString& OutName) const
		{
			const TSharedPtr<FJsonValue> Value = Op.TryGetField(TEXT("from_output"));
			double IndexNumber = 0.0;
			FString IndexError;
			// A JSON number, or a string that parses as a number, is taken as an output index;
			// anything else, absence included, is taken as an output name.
			const bool bIndex = Value.IsValid() && (Value->Type == EJson::Number || (Value->Type == EJson::String && SorvanixToolArgs::ParseNumberText(Value->AsString(), IndexNumber)));
			if (!bIndex)
			{
				OutName = Text(TEXT("from_output"));
				return FString();
			}
			const TArray<FExpressionOutput>& Outputs = From->GetOutputs();
			// The range is 0 to the last output; with no outputs the top is held at 0, so index 0
			// still passes. Fractions fail the floor test, so with 3 outputs, 2 passes while 3 and
			// 1.5 fail.
			if (!SorvanixToolArgs::ReadNumberValue(Value, TEXT("from_output"), 0.0, FMath::Max(Outputs.Num() - 1, 0), IndexNumber, IndexError) || IndexNumber != FMath::FloorToDouble(IndexNumber))
			{
				return IndexError.IsEmpty() ? FString(TEXT("'from_output' must be a whole number")) : IndexError;
			}
			const int32 Index = (int32)IndexNumber;
			// Connections are made by name, so a later output without a name cannot be addressed
			// and is refused; an empty name at index 0 is passed on as it is.
			OutName = Outputs.IsValidIndex(Index) ? Outputs[Index].OutputName.ToString() : FString();
			if (Index > 0 && OutName.IsEmpty())
			{
				return FString::Printf(TEXT("output %d of '%s' has no name to connect it by"), Index, *From->GetName());
			}
			return FString();
		}

		FString Connect()
		{
			const FString FromNode = Text(TEXT("from_node"));
			UMaterialExpression* From = Find(FromNode);
			if (!From)
			{
				return FString::Printf(TEXT("from_node '%s' not found"), *FromNode);
			}
			FString FromOutput;
			const FString BadOutput = ReadFromOutput(From, FromOutput);
			if (!BadOutput.IsEmpty())
			{
				return BadOutput;
			}
			// When "to_property" is present it wins: "to_node" and "to_input" are ignored, and the
			// output goes to the material's root input.
			if (Op.HasField(TEXT("to_property")))
			{
				EMaterialProperty Property;
				FString PropertyName;
				const FString Refused = FindProperty(Property, PropertyName);
				if (!Refused.IsEmpty())
				{
					return Refused;
				}
				return UMaterialEditingLibrary::ConnectMaterialProperty(From, FromOutput, Property)
					? FString()
					: FString::Printf(TEXT("could not connect to property '%s' (check from_output name)"), *PropertyName);
			}
			const FString ToNode = Text(TEXT("to_node"));
			const FString ToInput = Text(TEXT("to_input"));
			UMaterialExpression* To = Find(ToNode);
			if (!To)
			{
				return FString::Printf(TEXT("to_node '%s' not found"), *ToNode);
			}
			if (UMaterialEditingLibrary::ConnectMaterialExpressions(From, FromOutput, To, ToInput))
			{
				return FString();
			}
			return FString::Printf(TEXT("connection rejected (to_input='%s'). Valid inputs on '%s': %s. Verify from_output and value types too."), *ToInput, *ToNode,
				*SorvanixMaterials::ListExpressionInputs(To));
		}

		FString Disconnect()
		{
			if (Op.HasField(TEXT("to_property")))
			{
				EMaterialProperty Property;
				FString PropertyName;
				const FString Refused = FindProperty(Property, PropertyName);
				if (!Refused.IsEmpty())
				{
					return Refused;
				}
				// A root input belongs to the material itself, so the material, not an expression,
				// is recorded before it is cleared.
				FExpressionInput* Root = Material->GetExpressionInputForProperty(Property);
				if (!Root)
				{
					return FString::Printf(TEXT("property '%s' has no input on this material"), *PropertyName);
				}
				Material->Modify();
				Clear(*Root);
				return FString();
			}
			const FString ToNode = Text(TEXT("to_node"));
			const FString ToInput = Text(TEXT("to_input"));
			UMaterialExpression* To = Find(ToNode);
			if (!To)
			{
				return FString::Printf(TEXT("to_node '%s' not found"), *ToNode);
			}
			// An empty "to_input" clears the first input the expression has; otherwise the first
			// input whose name matches without case is cleared. Only one input is ever cleared.
			for (int32 Index = 0; Index < To->CountInputs(); ++Index)
			{
				FExpressionInput* Input = To->GetInput(Index);
				if (Input && (ToInput.IsEmpty() || To->GetInputName(Index).ToString().Equals(ToInput, ESearchCase::IgnoreCase)))
				{
					To->Modify();
					Clear(*Input);
					return FString();
				}
			}
			return FString::Printf(TEXT("input '%s' not found on '%s'. Valid inputs: %s"), *ToInput, *ToNode, *SorvanixMaterials::ListExpressionInputs(To));
		}

		FString SetProperty()
		{
			const FString Node = Text(TEXT("node"));
			UMaterialExpression* Expression = Find(Node);
			if (!Expression)
			{
				return FString::Printf(TEXT("node '%s' not found"), *Node);
			}
			const TSharedPtr<FJsonValue> Value = Op.TryGetField(TEXT("value"));
			if (!Value.IsValid())
			{
				return TEXT("'value' is required for set_property");
			}
			const FString Property = Text(TEXT("property"));
			// A rename is checked first, and only for an expression that has a parameter name;
			// every other property goes straight to the generic JSON setter.
			if (Property.Equals(TEXT("ParameterName"), ESearchCase::IgnoreCase) && SorvanixMaterials::GetParameterName(Expression).IsSet())
			{
				const FString Unfit = SorvanixMaterials::WhyNotParameterName(Material, Expression, Value->AsString());
				if (!Unfit.IsEmpty())
				{
					return Unfit;
				}
			}
			// Recorded before the write, so a cancelled batch puts the old value back.
			Expression->Modify();
			FString Error;
			return SorvanixMaterials::SetObjectPropertyFromJson(Expression, Property, Value, Error) ? FString() : Error;
		}

		FString DeleteNode()
		{
			const FString Node = Text(TEXT("node"));
			UMaterialExpression* Expression = Find(Node);
			if (!Expression)
			{
				return FString::Printf(TEXT("node '%s' not found"), *Node);
			}
			// The index is updated while the expression is still in the material and its name can
			// still be read.
			Names.NoteDeleted(Expression);
			UMaterialEditingLibrary::DeleteMaterialExpression(Material, Expression);
			return FString();
		}

		static void Clear(FExpressionInput& Input)
		{
			// Resetting the output index as well leaves no trace of the old link in the input.
			Input.Expression = nullptr;
			Input.OutputIndex = 0;
		}

		UMaterial* Material;
		FMaterialBatchNames& Names;
		const FJsonObject& Op;
	};

	/** Runs the operations in order; one record each, and the number that failed. */
	int32 RunOperations(UMaterial* Material, const TArray<TSharedPtr<FJsonValue>>& Operations, TArray<TSharedPtr<FJsonValue>>& OutRecords)
	{
		int32 Failures = 0;
		FMaterialBatchNames Names(Material);
		for (int32 Index = 0; Index < Operations.Num(); ++Index)
		{
			TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
			Record->SetNumberField(TEXT("index"), Index);
			const TSharedPtr<FJsonObject>* Op = nullptr;
			FString Error;
			// A null entry or a non-object entry becomes a failed record, and the batch goes on
			// with the next entry.
			if (!Operations[Index].IsValid() || !Operations[Index]->TryGetObject(Op))
			{
				Error = TEXT("operation is not an object");
			}
			else
			{
				FString Action;
				(*Op)->TryGetStringField(TEXT("action"), Action);
				Record->SetStringField(TEXT("action"), Action);
				// Each entry gets a fresh operation object that shares the batch's name index, so
				// later look-ups see earlier deletions.
				Error = FMaterialEditOperation(Material, Names, **Op).Run(Action);
			}
			Record->SetBoolField(TEXT("success"), Error.IsEmpty());
			if (!Error.IsEmpty())
			{
				Record->SetStringField(TEXT("error"), Error);
				++Failures;
			}
			OutRecords.Add(MakeShared<FJsonValueObject>(Record));
		}
		return Failures;
	}
}

bool FSorvanixModule::HandleEditMaterial(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	FString MaterialText;
	// On an invalid body the handler returns without replying itself; ParseMaterialRequest was
	// handed OnComplete for that case.
	const TSharedPtr<FJsonObject> Body = SorvanixMaterials::ParseMaterialRequest(Request, OnComplete, TEXT("'material' is required"), MaterialText);
	if (!Body.IsValid())
	{
		return true;
	}
	const TArray<TSharedPtr<FJsonValue>>* Operations = nullptr;
	if (!Body->TryGetArrayField(TEXT("operations"), Operations) || Operations->Num() == 0)
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array"), {});
		return true;
	}
	// The cast fails for a material instance, so instances get the 404 below.
	UMaterial* Asset = Cast<UMaterial>(SorvanixUtils::FindMaterialInterface(MaterialText));
	if (!Asset)
	{
		SendError(OnComplete, 404, TEXT("MATERIAL_NOT_FOUND"), FString::Printf(TEXT("Base material not found (instances are edited via parameters): %s"), *MaterialText), {});
		return true;
	}
	if (!SorvanixEditing::CheckEditableScope(Asset, OnComplete))
	{
		return true;
	}
	IAssetEditorInstance* Editor = nullptr;
	// Edited can differ from Asset. Operations, recompiling and compile errors all use Edited,
	// while the response gives Asset's path.
	UMaterial* Edited = SorvanixMaterials::ResolveEditedMaterial(Asset, Editor);
	bool bAtomic = false;
	// A missing or non-boolean "atomic" leaves the batch non-atomic.
	Body->TryGetBoolField(TEXT("atomic"), bAtomic);

	SorvanixEditing::FEditTransaction Transaction(NSLOCTEXT("Sorvanix", "EditMaterial", "Edit Material"), Edited);
	// The material is recorded before any operation runs, so a cancel or undo covers changes to
	// its root inputs too.
	Edited->Modify();
	TArray<TSharedPtr<FJsonValue>> Records;
	const int32 Failures = RunOperations(Edited, *Operations, Records);

	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	// A non-atomic batch keeps its successful operations even when others failed; the failure
	// count is still reported.
	if (bAtomic && Failures > 0)
	{
		// Every object the batch touched was recorded before it changed, so the cancel restores them all.
		Transaction.Cancel();
		Data->SetBoolField(TEXT("applied"), false);
		Data->SetStringField(TEXT("status"), TEXT("rolled_back"));
		Data->SetNumberField(TEXT("failures"), Failures);
		Data->SetArrayField(TEXT("operations"), Records);
		SendSuccess(OnComplete, Data);
		return true;
	}
	// The material is recompiled only when the batch is applied, and the refresh reaches an open
	// editor only when one was found.
	UMaterialEditingLibrary::RecompileMaterial(Edited);
	if (Editor)
	{
		SorvanixMaterials::RefreshMaterialEditor(Editor);
	}
	const TArray<FString> Errors = SorvanixMaterials::GetCompileErrors(Edited);
	Data->SetStringField(TEXT("material"), Asset->GetPathName());
	Data->SetBoolField(TEXT("applied"), true);
	Data->SetNumberField(TEXT("failures"), Failures);
	Data->SetArrayField(TEXT("operations"), Records);
	// "compiled" is true exactly when the recompile left no error texts.
	Data->SetBoolField(TEXT("compiled"), Errors.Num() == 0);
	Data->SetArrayField(TEXT("compile_errors"), FSorvanixModule::ToJsonStrings(Errors));
	SendSuccess(OnComplete, Data);
	return true;
}
