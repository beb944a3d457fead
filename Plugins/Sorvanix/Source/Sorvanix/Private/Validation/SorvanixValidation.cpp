/*
 * Collects validation errors into FValidationResult, turns a failed result into a JSON error
 * reply, and maps tool names to per-tool validators. AddError and Append clear bIsValid and
 * nothing here sets it back, so one error anywhere makes the whole result invalid.
 * FindToolValidator looks a name up in a word set built from the same static table it then
 * indexes, and ValidateToolCall runs the validator it finds. IsGamePath and
 * DescribeGamePathProblem apply one set of path rules, the first answering yes or no, the second
 * naming the first rule broken. IsValidIdentifier tests names by Unicode class.
 */
#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

using namespace SorvanixValidationRules;

// -------------------------------------------------------------------------------------------------
// FValidationResult

void FValidationResult::AddError(const FString& Field, const FString& Message)
{
	bIsValid = false;
	Errors.Add(FValidationError{Field, Message});
}

void FValidationResult::AddError(FString&& Field, FString&& Message)
{
	bIsValid = false;
	Errors.Add(FValidationError{MoveTemp(Field), MoveTemp(Message)});
}

void FValidationResult::Append(FValidationResult&& Other)
{
	// An Other with no errors changes nothing, even if its own bIsValid is false.
	if (Other.Errors.Num() == 0)
	{
		return;
	}
	bIsValid = false;
	Errors.Reserve(Errors.Num() + Other.Errors.Num());
	for (FValidationError& Error : Other.Errors)
	{
		Errors.Add(MoveTemp(Error));
	}
	// Other keeps its bIsValid but is left with no errors, since its entries were moved out.
	Other.Errors.Reset();
}

FString FValidationResult::ToJsonString() const
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	// 'success' is written as false even for a result with no errors, which then also has no
	// 'message' field.
	Root->SetBoolField(TEXT("success"), false);

	TSharedRef<FJsonObject> Error = MakeShared<FJsonObject>();
	Error->SetStringField(TEXT("error_code"), TEXT("VALIDATION_ERROR"));
	if (Errors.Num() > 0)
	{
		// Only the first error becomes 'message'. Every error, the first included, is listed in
		// 'suggestions'.
		Error->SetStringField(TEXT("message"), Errors[0].Message);
	}
	TArray<TSharedPtr<FJsonValue>> Suggestions;
	Suggestions.Reserve(Errors.Num());
	for (const FValidationError& Entry : Errors)
	{
		// For example, a blueprint error becomes "Field 'blueprint': 'blueprint' is required and
		// must be non-empty".
		Suggestions.Add(MakeShared<FJsonValueString>(
			FString::Printf(TEXT("Field '%s': %s"), *Entry.Field, *Entry.Message)));
	}
	Error->SetArrayField(TEXT("suggestions"), Suggestions);
	Root->SetObjectField(TEXT("error"), Error);

	FString Text;
	TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text, 0);
	FJsonSerializer::Serialize(Root, Writer);
	return Text;
}

// -------------------------------------------------------------------------------------------------
// Dispatch

FSorvanixValidation::FToolValidator FSorvanixValidation::FindToolValidator(const FString& ToolName)
{
	struct FToolEntry
	{
		const TCHAR* Name;
		FToolValidator Validator;
	};
	// Names below is built from this array, so a name's index in the set points straight back to
	// its row here.
	static const FToolEntry Tools[] = {
		{TEXT("read_blueprint"), &FSorvanixValidation::ValidateReadBlueprint},
		{TEXT("write_blueprint"), &FSorvanixValidation::ValidateWriteBlueprint},
		{TEXT("edit_blueprint"), &FSorvanixValidation::ValidateEditBlueprint},
		{TEXT("compile_blueprint"), &FSorvanixValidation::ValidateCompileBlueprint},
		{TEXT("insert_node"), &FSorvanixValidation::ValidateInsertNode},
		{TEXT("layout_graph"), &FSorvanixValidation::ValidateLayoutGraph},
		{TEXT("manage_blueprint"), &FSorvanixValidation::ValidateManageBlueprint},
		{TEXT("manage_components"), &FSorvanixValidation::ValidateManageComponents},
		{TEXT("read_material"), &FSorvanixValidation::ValidateReadMaterial},
		{TEXT("compile_material"), &FSorvanixValidation::ValidateCompileMaterial},
		{TEXT("create_material_expression"), &FSorvanixValidation::ValidateCreateMaterialExpression},
		{TEXT("edit_material"), &FSorvanixValidation::ValidateEditMaterial},
		{TEXT("create_material_instance"), &FSorvanixValidation::ValidateCreateMaterialInstance},
		{TEXT("set_material_instance_parameter"), &FSorvanixValidation::ValidateSetMaterialInstanceParameter},
		{TEXT("manage_material"), &FSorvanixValidation::ValidateManageMaterial},
		{TEXT("read_widget"), &FSorvanixValidation::ValidateReadWidget},
		{TEXT("edit_widget"), &FSorvanixValidation::ValidateEditWidget},
		{TEXT("manage_animation"), &FSorvanixValidation::ValidateAnimation},
		{TEXT("manage_state_machine"), &FSorvanixValidation::ValidateStateMachine},
		{TEXT("create_asset"), &FSorvanixValidation::ValidateCreateAsset},
		{TEXT("manage_asset"), &FSorvanixValidation::ValidateManageAsset},
		{TEXT("search_assets"), &FSorvanixValidation::ValidateSearchAssets},
		{TEXT("search_nodes"), &FSorvanixValidation::ValidateSearchNodes},
		{TEXT("get_references"), &FSorvanixValidation::ValidateGetReferences},
		{TEXT("inspect_class"), &FSorvanixValidation::ValidateInspectClass},
		{TEXT("read_source"), &FSorvanixValidation::ValidateReadSource},
		{TEXT("read_logs"), &FSorvanixValidation::ValidateReadLogs},
	};
	// Built once, on the first call, by adding each Tools name in table order. This relies on Add
	// giving consecutive positions and on each name appearing once.
	static const FCaselessWordSet Names = []()
	{
		FCaselessWordSet Set;
		Set.Reserve(int32(UE_ARRAY_COUNT(Tools)));
		for (const FToolEntry& Tool : Tools)
		{
			Set.Add(Tool.Name, LiteralLength(Tool.Name));
		}
		return Set;
	}();

	const int32 Index = Names.Find(ToolName);
	// An unknown name gives a null validator.
	return Index == INDEX_NONE ? nullptr : Tools[Index].Validator;
}

FValidationResult FSorvanixValidation::ValidateToolCall(const FString& ToolName, const TSharedPtr<FJsonObject>& Args)
{
	const FToolValidator Validator = FindToolValidator(ToolName);
	// An unknown tool gets a default-constructed result with no errors from this function, so its
	// arguments go unchecked here.
	return Validator != nullptr ? Validator(Args) : FValidationResult();
}

// -------------------------------------------------------------------------------------------------
// Shared predicates

bool FSorvanixValidation::IsGamePath(const FString& Path)
{
	const TCHAR* Text = *Path;
	const int32 Len = Path.Len();

	// Backslashes, C0 control characters (below 0x20), DEL and the C1 range 0x7F–0x9F anywhere in
	// the path make it invalid.
	for (int32 Index = 0; Index < Len; ++Index)
	{
		const TCHAR C = Text[Index];
		if (C == TEXT('\\') || C < 0x20 || (C >= 0x7F && C <= 0x9F))
		{
			return false;
		}
	}

	if (Len == 5)
	{
		// The bare root only as written with its own letter case.
		return FCString::Strcmp(Text, TEXT("/Game")) == 0;
	}
	// Every other path needs the six-character "/Game/" prefix, compared through EqualsCaseless,
	// before any folder check.
	if (Len < 6 || !EqualsCaseless(Text, 6, TEXT("/Game/"), 6))
	{
		return false;
	}

	int32 SegmentStart = 6;
	// Index runs up to Len inclusive so the last segment is checked at the end of the text. For
	// example, "/Game//A" fails on the empty segment at index 6 and "/Game/A/../B" fails on "..",
	// while "/Game/A/" and "/Game/" pass because an empty segment at the very end is allowed.
	for (int32 Index = 6; Index <= Len; ++Index)
	{
		if (Index < Len && Text[Index] != TEXT('/'))
		{
			continue;
		}
		const int32 SegmentLen = Index - SegmentStart;
		if (SegmentLen == 0 && Index < Len)
		{
			return false;
		}
		if (SegmentLen == 1 && Text[SegmentStart] == TEXT('.'))
		{
			return false;
		}
		if (SegmentLen == 2 && Text[SegmentStart] == TEXT('.') && Text[SegmentStart + 1] == TEXT('.'))
		{
			return false;
		}
		SegmentStart = Index + 1;
	}
	return true;
}

FString FSorvanixValidation::DescribeGamePathProblem(const FString& Key, const FString& Path)
{
	// The same rules in the same order as IsGamePath, each with its own words: a path that starts
	// with "/Game/" but holds ".." must not be told to start with "/Game/".
	for (const TCHAR C : Path)
	{
		if (C == TEXT('\\'))
		{
			return FString::Printf(TEXT("'%s' must separate folders with '/', not a backslash"), *Key);
		}
		if (C < 0x20 || (C >= 0x7F && C <= 0x9F))
		{
			return FString::Printf(TEXT("'%s' must not contain control characters"), *Key);
		}
	}
	// A path shorter than six characters or without the prefix is told to start with "/Game/".
	if (Path.Len() < 6 || !SorvanixValidationRules::EqualsCaseless(*Path, 6, TEXT("/Game/"), 6))
	{
		return FString::Printf(TEXT("'%s' must start with '/Game/'"), *Key);
	}
	TArray<FString> Segments;
	// Empty entries are kept so '//' shows up as an empty folder name. An empty entry is reported
	// only when another entry follows it.
	Path.RightChop(6).ParseIntoArray(Segments, TEXT("/"), false);
	for (int32 Index = 0; Index < Segments.Num(); ++Index)
	{
		const FString& Segment = Segments[Index];
		if (Segment.IsEmpty() && Index + 1 < Segments.Num())
		{
			return FString::Printf(TEXT("'%s' must not contain an empty folder name ('//')"), *Key);
		}
		if (Segment.Equals(TEXT("."), ESearchCase::CaseSensitive) || Segment.Equals(TEXT(".."), ESearchCase::CaseSensitive))
		{
			return FString::Printf(TEXT("'%s' must not contain '%s' as a folder name: give the folder path directly"), *Key, *Segment);
		}
	}
	// Reached when none of the rules above is broken.
	return FString::Printf(TEXT("'%s' must start with '/Game/'"), *Key);
}

bool FSorvanixValidation::IsValidIdentifier(const FString& Name)
{
	// Letters are Unicode's letter categories and digits its decimal digits, read from UTF-16 code
	// points, so the answer is the same whatever locale the process runs in.
	const TCHAR* Text = *Name;
	const int32 Len = Name.Len();
	// An empty name is never an identifier.
	if (Len == 0)
	{
		return false;
	}
	int32 Index = 0;
	bool bFirst = true;
	while (Index < Len)
	{
		UChar32 CodePoint = Text[Index++];
		// A lead surrogate followed by a trail surrogate is read as one supplementary code point.
		// A lone surrogate of either kind rejects the name.
		if (U16_IS_LEAD(CodePoint) && Index < Len && U16_IS_TRAIL(Text[Index]))
		{
			CodePoint = U16_GET_SUPPLEMENTARY(CodePoint, Text[Index]);
			++Index;
		}
		else if (U16_IS_SURROGATE(CodePoint))
		{
			return false;
		}
		// 0x5F is '_' and is allowed in any position. Otherwise the first code point must be a
		// letter and later ones letters or digits, so "_a1" passes and "1a" fails.
		const bool bAllowed = CodePoint == 0x5F || (bFirst ? u_isalpha(CodePoint) : u_isalnum(CodePoint));
		if (!bAllowed)
		{
			return false;
		}
		bFirst = false;
	}
	return true;
}
