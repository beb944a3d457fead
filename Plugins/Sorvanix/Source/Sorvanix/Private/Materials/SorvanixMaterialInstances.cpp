/*
 * Serves two HTTP tool handlers for Material Instance Constants. One creates a new instance asset
 * under /Game with a given parent. The other applies a batch of parameter overrides to an existing
 * instance. Creation checks the name, folder, parent and package state, then calls the asset tools
 * factory inside an undo transaction, and hands the package to DiscardCreatedPackage if creation
 * fails. The parameter handler runs each entry through ApplyEntry, which checks the entry's shape
 * with ShapeRefusal and then passes its value to ApplyParameter by type; every entry yields a
 * record, so one bad entry does not stop the rest.
 */
#include "AssetToolsModule.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Texture.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialInstanceConstant.h"
#include "ScopedTransaction.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Assets/SorvanixAssetCommon.h"
#include "Assets/SorvanixCreateAsset.h"
#include "GraphEditing/SorvanixEditing.h"
#include "SorvanixMaterialForms.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Appended to every shape refusal so the caller sees the expected entry form next to what it
	// actually sent.
	const TCHAR* const ShapeHint = TEXT("each parameters[] entry must be a flat object {\"type\":\"scalar|vector|texture|switch\",\"name\":\"<param>\",\"value\":<v>}");

	// Serializes the value with no whitespace into a local string, so a received entry can be
	// quoted inside a one-line error message.
	FString CondensedText(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Value, FString(), Writer);
		return Text;
	}

	/** The first key, in the entry's order, whose value is an object holding "name" or "value". */
	FString FindWrapperKey(const FJsonObject& Entry)
	{
		// Keys whose values are not objects, or are objects holding neither field, are passed
		// over; for {"param":{"name":"Roughness","value":0.5}} the result is 'param'.
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Entry.Values)
		{
			const TSharedPtr<FJsonObject>* Inner = nullptr;
			if (Pair.Value.IsValid() && Pair.Value->TryGetObject(Inner) && ((*Inner)->HasField(TEXT("name")) || (*Inner)->HasField(TEXT("value"))))
			{
				return Pair.Key;
			}
		}
		// Empty means no wrapper was found, which makes ShapeRefusal fall through to its
		// missing-field messages.
		return FString();
	}

	/** Why an entry's shape is refused; empty when it is a flat entry with a name and a value. */
	FString ShapeRefusal(const TSharedPtr<FJsonValue>& EntryValue, const FJsonObject& Entry, const FString& Name)
	{
		// A non-empty name plus any 'value' key is accepted here; whether that value fits the type
		// is left to ApplyParameter.
		if (!Name.IsEmpty() && Entry.HasField(TEXT("value")))
		{
			return FString();
		}
		const FString Received = CondensedText(EntryValue);
		// The wrapper check runs before the missing-field checks, so a nested entry, which also
		// lacks a top-level name, is reported as nested rather than as missing 'name'.
		const FString Wrapper = FindWrapperKey(Entry);
		if (!Wrapper.IsEmpty())
		{
			return FString::Printf(TEXT("entry nests the parameter under '%s' \u2014 remove the wrapper; received %s; %s"), *Wrapper, *Received, ShapeHint);
		}
		// With a name but no 'value' and no wrapper, e.g. {"type":"scalar","name":"Metallic"},
		// control skips this branch and reaches the final message.
		if (Name.IsEmpty())
		{
			return FString::Printf(TEXT("'name' is required \u2014 received %s; %s"), *Received, ShapeHint);
		}
		return FString::Printf(TEXT("'value' is required \u2014 received %s; %s"), *Received, ShapeHint);
	}

	// Used whenever an editing library setter returns false, which this code reports as the
	// parameter being absent from the parent chain.
	FString NotDeclared(const TCHAR* Kind, const FString& Name)
	{
		return FString::Printf(TEXT("the parent chain declares no %s parameter '%s'"), Kind, *Name);
	}

	/** Hands one value to the engine; the refusal text, or empty on success. */
	FString ApplyParameter(UMaterialInstanceConstant* Instance, const FString& Type, const FString& Name, const TSharedPtr<FJsonValue>& Value)
	{
		// Type is matched case-insensitively, so 'Scalar' and 'SCALAR' take the scalar branch; an
		// unmatched or empty type falls through to the final message.
		const FName ParameterName(*Name);
		if (Type.Equals(TEXT("scalar"), ESearchCase::IgnoreCase))
		{
			double Number = 0.0;
			FString NumberError;
			// The number is range-checked against plus or minus FloatLimit before the narrowing
			// cast to float below; out-of-range or non-numeric values return the reader's error
			// text.
			if (!SorvanixToolArgs::ReadNumberValue(Value, TEXT("value"), -SorvanixToolArgs::FloatLimit, SorvanixToolArgs::FloatLimit, Number, NumberError))
			{
				return NumberError;
			}
			return UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Instance, ParameterName, (float)Number) ? FString() : NotDeclared(TEXT("scalar"), Name);
		}
		if (Type.Equals(TEXT("vector"), ESearchCase::IgnoreCase))
		{
			// [r,g,b], [r,g,b,a] or {"r","g","b","a"} (alpha 1 when left out), as the tool describes it.
			if (!SorvanixToolArgs::HasColourShape(Value))
			{
				return TEXT("vector value must be [r,g,b], [r,g,b,a] or {\"r\",\"g\",\"b\",\"a\"}");
			}
			FLinearColor Colour;
			FString ChannelError;
			if (!SorvanixToolArgs::ReadColourValue(Value, TEXT("value"), Colour, ChannelError))
			{
				return ChannelError;
			}
			return UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(Instance, ParameterName, Colour) ? FString() : NotDeclared(TEXT("vector"), Name);
		}
		if (Type.Equals(TEXT("texture"), ESearchCase::IgnoreCase))
		{
			// The value is read as an asset path and loaded as a UTexture; a failed load is
			// reported with the path exactly as given.
			const FString Path = Value->AsString();
			UTexture* Texture = Cast<UTexture>(SorvanixUtils::LoadAssetAtPath(UTexture::StaticClass(), Path));
			if (!Texture)
			{
				return FString::Printf(TEXT("could not load texture '%s'"), *Path);
			}
			return UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Instance, ParameterName, Texture) ? FString() : NotDeclared(TEXT("texture"), Name);
		}
		if (Type.Equals(TEXT("switch"), ESearchCase::IgnoreCase))
		{
			bool bOn = false;
			FString SwitchError;
			if (!SorvanixToolArgs::ReadBoolValue(Value, TEXT("value"), bOn, SwitchError))
			{
				return SwitchError;
			}
			// Passes GlobalParameter as the association, so the name is matched as a global
			// parameter rather than a layer or blend one.
			return UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Instance, ParameterName, bOn, GlobalParameter, true)
				? FString()
				: NotDeclared(TEXT("static switch"), Name);
		}
		return FString::Printf(TEXT("unknown parameter type '%s' (expected scalar, vector, texture, switch)"), *Type);
	}

	// Builds the per-entry report: 'index' always, 'name' whenever the entry is an object (even
	// when empty), 'success', and 'error' only on failure.
	TSharedPtr<FJsonObject> ApplyEntry(UMaterialInstanceConstant* Instance, int32 Index, const TSharedPtr<FJsonValue>& EntryValue)
	{
		TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetNumberField(TEXT("index"), Index);
		const TSharedPtr<FJsonObject>* Entry = nullptr;
		FString Error;
		// Non-object entries such as a bare string or number, and null slots, stop here with the
		// received JSON quoted back.
		if (!EntryValue.IsValid() || !EntryValue->TryGetObject(Entry))
		{
			Error = FString::Printf(TEXT("entry is not an object \u2014 received %s; %s"), *CondensedText(EntryValue), ShapeHint);
		}
		else
		{
			// A missing or non-string 'type' or 'name' leaves the string empty; an empty type is
			// caught later by ApplyParameter's unknown-type message.
			FString Type;
			FString Name;
			(*Entry)->TryGetStringField(TEXT("type"), Type);
			(*Entry)->TryGetStringField(TEXT("name"), Name);
			Record->SetStringField(TEXT("name"), Name);
			Error = ShapeRefusal(EntryValue, **Entry, Name);
			if (Error.IsEmpty())
			{
				// The looked-up field is present here because ShapeRefusal already required a
				// 'value' key.
				Error = ApplyParameter(Instance, Type, Name, (*Entry)->TryGetField(TEXT("value")));
			}
		}
		Record->SetBoolField(TEXT("success"), Error.IsEmpty());
		if (!Error.IsEmpty())
		{
			Record->SetStringField(TEXT("error"), Error);
		}
		return Record;
	}
}

// Checks run in a fixed order (JSON, required fields, folder, name, parent, package state) and the
// first failure sends its error and stops; the handler always returns true because the response is
// delivered through OnComplete.
bool FSorvanixModule::HandleCreateMaterialInstance(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Body = ParseRequestBody(Request);
	if (!Body.IsValid())
	{
		SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
		return true;
	}
	const FString Name = SorvanixAssetArgs::GetText(Body, TEXT("name"));
	const FString Path = SorvanixAssetArgs::GetText(Body, TEXT("path"));
	const FString ParentText = SorvanixAssetArgs::GetText(Body, TEXT("parent"));
	if (Name.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'name' is required"), {});
		return true;
	}
	if (Path.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'path' (destination folder, e.g. /Game/Materials) is required"), {});
		return true;
	}
	if (ParentText.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'parent' (the material/instance to inherit from) is required"), {});
		return true;
	}
	// One trailing slash is dropped for the folder and name checks, so '/Game/Materials/' becomes
	// '/Game/Materials'; the scope test below still uses the untrimmed Path.
	const FString Trimmed = Path.EndsWith(TEXT("/")) ? Path.LeftChop(1) : Path;
	// Folder problems are only looked for under /Game, so a path outside it skips that check and
	// gets the out-of-scope message instead; both answer 403.
	const bool bUnderGame = Path.Equals(TEXT("/Game"), ESearchCase::IgnoreCase) || Path.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase);
	const FString FolderProblem = bUnderGame ? SorvanixAssetPaths::WhyNotNewAssetFolder(Trimmed) : FString();
	if (!FolderProblem.IsEmpty())
	{
		SendError(OnComplete, 403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("path '%s' is not a valid folder: %s"), *Path, *FolderProblem),
			{TEXT("Folder names hold letters, digits and underscores, e.g. /Game/Materials/Rock")});
		return true;
	}
	if (!bUnderGame)
	{
		SendError(OnComplete, 403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("path must be inside /Game/ (got '%s')"), *Path), {TEXT("New assets can only be created under /Game/")});
		return true;
	}
	FString Reason;
	// The trimmed folder is passed along with the name, so the name is judged in the context of
	// its destination.
	if (!SorvanixAssetPaths::IsValidAssetName(Name, &Reason, Trimmed))
	{
		SendError(OnComplete, 400, TEXT("INVALID_ASSET_NAME"), FString::Printf(TEXT("name '%s' is not a valid asset name: %s"), *Name, *Reason), {TEXT("Use letters, digits and underscores, e.g. MI_Rock")});
		return true;
	}
	UMaterialInterface* Parent = SorvanixUtils::FindMaterialInterface(ParentText);
	if (!Parent)
	{
		SendError(OnComplete, 404, TEXT("PARENT_NOT_FOUND"), FString::Printf(TEXT("Parent material not found: %s"), *ParentText), {TEXT("Use search_assets to find the parent material's path")});
		return true;
	}
	// PackagePath joins the canonical folder and the name, e.g. a folder canonicalized to
	// '/Game/Materials/Rock' with 'MI_Rock' gives '/Game/Materials/Rock/MI_Rock'.
	const FString Folder = SorvanixAssetPaths::CanonicalProjectPath(Trimmed);
	const FString PackagePath = Folder + TEXT("/") + Name;
	// Both package checks run before the transaction opens, so a refusal leaves nothing to undo.
	if (TOptional<FAssetToolOutcome> Refused = SorvanixAssetPaths::RefuseUnreadablePackage(PackagePath, FString::Printf(TEXT("Cannot create '%s'"), *PackagePath)))
	{
		Refused->Send(OnComplete);
		return true;
	}
	if (TOptional<FAssetToolOutcome> Taken = SorvanixAssetPaths::RefuseTakenPackage(PackagePath))
	{
		Taken->Send(OnComplete);
		return true;
	}
	FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "CreateMaterialInstance", "Create Material Instance"));
	// The factory lives in the transient package and only carries the parent into CreateAsset.
	UMaterialInstanceConstantFactoryNew* Factory = NewObject<UMaterialInstanceConstantFactoryNew>(GetTransientPackage());
	Factory->InitialParent = Parent;
	UObject* Created = FAssetToolsModule::GetModule().Get().CreateAsset(Name, Folder, UMaterialInstanceConstant::StaticClass(), Factory);
	if (!Created)
	{
		// Cancelling keeps the failed attempt out of the undo history, and the package at
		// PackagePath is handed to DiscardCreatedPackage before the 500 is sent.
		Transaction.Cancel();
		SorvanixCreateKinds::DiscardCreatedPackage(PackagePath);
		SendError(OnComplete, 500, TEXT("CREATE_FAILED"), TEXT("Failed to create Material Instance"), {});
		return true;
	}
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("asset_path"), Created->GetPathName());
	Data->SetStringField(TEXT("type"), TEXT("material_instance"));
	Data->SetStringField(TEXT("parent"), Parent->GetPathName());
	Data->SetStringField(TEXT("message"), TEXT("Created Material Instance. Use set_material_instance_parameter to override its parameters (read_material mode='overview' on the parent lists available parameter names)."));
	SendSuccess(OnComplete, Data);
	return true;
}

// The request is refused outright only for body, 'instance', 'parameters', lookup and scope
// problems; once editing starts, per-entry failures show up in 'failures' and the records while
// the response is still a success.
bool FSorvanixModule::HandleSetMaterialInstanceParameter(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Body = ParseRequestBody(Request);
	if (!Body.IsValid())
	{
		SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
		return true;
	}
	const FString InstanceText = SorvanixAssetArgs::GetText(Body, TEXT("instance"));
	if (InstanceText.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'instance' is required"), {});
		return true;
	}
	const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
	// A missing key, a non-array value and an empty array all get the same message.
	if (!Body->TryGetArrayField(TEXT("parameters"), Entries) || Entries->Num() == 0)
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'parameters' must be a non-empty array"), {});
		return true;
	}
	// The cast turns a found base material or other interface type into the not-found answer,
	// since only constant instances are edited here.
	UMaterialInstanceConstant* Instance = Cast<UMaterialInstanceConstant>(SorvanixUtils::FindMaterialInterface(InstanceText));
	if (!Instance)
	{
		SendError(OnComplete, 404, TEXT("INSTANCE_NOT_FOUND"), FString::Printf(TEXT("Material Instance Constant not found: %s"), *InstanceText),
			{TEXT("Only Material Instance Constants (.uasset instances) can be edited this way")});
		return true;
	}
	if (!SorvanixEditing::CheckEditableScope(Instance, OnComplete))
	{
		return true;
	}
	FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "SetMaterialInstanceParameter", "Set Material Instance Parameter"));
	// Modify is called once before any entry is applied, so the whole batch is recorded by this
	// one transaction.
	Instance->Modify();
	int32 Failures = 0;
	TArray<TSharedPtr<FJsonValue>> Records;
	for (int32 Index = 0; Index < Entries->Num(); ++Index)
	{
		const TSharedPtr<FJsonObject> Record = ApplyEntry(Instance, Index, (*Entries)[Index]);
		bool bSuccess = false;
		// Success is read back from the record, so the record is the only carrier of each entry's
		// outcome.
		Record->TryGetBoolField(TEXT("success"), bSuccess);
		Failures += bSuccess ? 0 : 1;
		Records.Add(MakeShared<FJsonValueObject>(Record));
	}
	// The instance is updated once after all entries, even when every entry failed.
	UMaterialEditingLibrary::UpdateMaterialInstance(Instance);
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("instance"), Instance->GetPathName());
	Data->SetNumberField(TEXT("failures"), Failures);
	Data->SetArrayField(TEXT("parameters"), Records);
	SendSuccess(OnComplete, Data);
	return true;
}
