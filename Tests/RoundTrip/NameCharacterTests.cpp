/*
 * Drives the editor tool handlers with names that each carry one ASCII character, and checks every
 * outcome against a per-kind list of refused characters. NamingKinds pairs each handler with an
 * asset kind, a batch key, a JSON operation template and the characters that kind refuses.
 * Operation puts NameWith(Char) into the template, Expand fills the asset's placeholders, and Call
 * sends the batch. Results pulls the per-operation records out of the reply in order, IsRefused
 * predicts each outcome, and ReplyShows searches a later read-back for the kept names. After
 * saving, each package is reloaded and resaved, and its file text and read-back must not change.
 */
#include "RoundTripTable.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "Kismet2/StructureEditorUtils.h"
#include "Misc/PackageName.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

// One name rule, shown character by character: every printable ASCII character and every control
// character inside a name, through each operation that names something. A name a tool accepts
// reads back identically after its package is unloaded and loaded again, as after a restart; a name
// it cannot keep is refused with INVALID_NAME and never stored.
namespace
{
	using namespace RoundTrip;

	/** The characters each kind of name refuses among the printable ones; control characters are refused by all. */
	const TCHAR* const ObjectNameRefuses = TEXT("\"',/.:|&!~@#(){}[]=;^%$`");
	// Only the dot is refused here, so a slot name with a space or a quote must be accepted.
	const TCHAR* const SlotNameRefuses = TEXT(".");
	const TCHAR* const ValueNameRefuses = TEXT("");
	/** An asset is a package and an object: it refuses what either refuses. */
	const TCHAR* const AssetNameRefuses = TEXT("\"',/.:|&!~@#(){}[]=;^%$`\\*?<> ");

	/** The name that carries Char inside it, unique whatever the letter case. */
	FString NameWith(TCHAR Char)
	{
		// The decimal code prefix makes every name distinct even when letter case is ignored: 'A'
		// gives "C065Ax" and 'a' gives "C097ax". The tested character always sits between that
		// prefix and the trailing x, never at either end.
		return FString::Printf(TEXT("C%03d"), int32(Char)) + FString::ChrN(1, Char) + TEXT("x");
	}

	bool IsRefused(TCHAR Char, const TCHAR* Refuses)
	{
		// Codes 0x01 to 0x1F and 0x7F are refused whatever the list holds; any other character is
		// refused only if the list contains it. For example, '.' against SlotNameRefuses is
		// refused, while ' ' is not.
		return Char < 0x20 || Char == 0x7F || FCString::Strchr(Refuses, Char) != nullptr;
	}

	/** Every string of a reply, at any depth. */
	void CollectStrings(const TSharedPtr<FJsonValue>& Value, TArray<FString>& Out)
	{
		// An absent value adds nothing, so a reply without an envelope yields no strings.
		if (!Value.IsValid())
		{
			return;
		}
		// Only string values are gathered. Object keys, numbers, booleans and nulls are skipped,
		// so a name that appears only as a key is not found.
		switch (Value->Type)
		{
		case EJson::String: Out.Add(Value->AsString()); break;
		case EJson::Array:
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
			{
				CollectStrings(Element, Out);
			}
			break;
		case EJson::Object:
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Value->AsObject()->Values)
			{
				CollectStrings(Field.Value, Out);
			}
			break;
		default: break;
		}
	}

	bool ReplyShows(const FReply& Reply, const FString& Name)
	{
		TArray<FString> Strings;
		// The envelope is wrapped as a value so that the walk covers the whole reply from its
		// root.
		CollectStrings(MakeShared<FJsonValueObject>(Reply.Envelope), Strings);
		// This is a case-sensitive substring test, so a kept name still counts when it is embedded
		// in a longer string such as a path.
		return Strings.ContainsByPredicate([&Name](const FString& Text) { return Text.Contains(Name, ESearchCase::CaseSensitive); });
	}

	// One row per operation that names something; the test sends Operation to Handler on an asset
	// made for Kind, in a batch keyed by AssetKey.
	struct FNamingKind
	{
		const char* Label;
		EAsset Kind;
		FHandler Handler;
		const TCHAR* AssetKey;
		/** One operation, with {name} for the name. */
		const TCHAR* Operation;
		const TCHAR* Refuses;
	};

	std::vector<FNamingKind> NamingKinds()
	{
		const FHandler Blueprint = &FSorvanixModule::HandleManageBlueprint;
		const FHandler Components = &FSorvanixModule::HandleManageComponents;
		const FHandler Widget = &FSorvanixModule::HandleEditWidget;
		const FHandler Machine = &FSorvanixModule::HandleManageStateMachine;
		const FHandler Animation = &FSorvanixModule::HandleManageAnimation;
		// The parameter row adds to a function named ApplyDamage, so the ActorStructure asset must
		// already hold that function for accepted names to succeed. The widget row's {node} is
		// filled with the asset's node by Expand.
		return {
			{"variable", EAsset::ActorStructure, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"{name}","type":"float"})"), ObjectNameRefuses},
			{"function", EAsset::ActorStructure, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_function","name":"{name}"})"), ObjectNameRefuses},
			{"macro", EAsset::ActorStructure, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_macro","name":"{name}"})"), ObjectNameRefuses},
			{"custom event", EAsset::ActorStructure, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_custom_event","name":"{name}"})"), ObjectNameRefuses},
			{"event dispatcher", EAsset::ActorStructure, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_event_dispatcher","name":"{name}","params":[{"name":"Amount","type":"int"}]})"), ObjectNameRefuses},
			{"parameter", EAsset::ActorStructure, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_function_param","function":"ApplyDamage","param_name":"{name}","type":"int"})"), ObjectNameRefuses},
			{"component", EAsset::ActorStructure, Components, TEXT("blueprint"), TEXT(R"({"action":"add_component","class":"SceneComponent","name":"{name}"})"), ObjectNameRefuses},
			{"widget", EAsset::WidgetBlueprint, Widget, TEXT("widget"), TEXT(R"({"action":"add_widget","class":"TextBlock","name":"{name}","parent":"{node}"})"), ObjectNameRefuses},
			{"state", EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"add_state","name":"{name}"})"), ObjectNameRefuses},
			{"conduit", EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"add_conduit","name":"{name}"})"), ObjectNameRefuses},
			{"montage section", EAsset::Montage, Animation, TEXT("asset"), TEXT(R"({"action":"add_section","name":"{name}","start_time":0})"), ValueNameRefuses},
			{"montage slot", EAsset::Montage, Animation, TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"{name}"})"), SlotNameRefuses},
		};
	}

	FString Operation(const FNamingKind& Kind, TCHAR Char)
	{
		// The name is passed through JsonText before it goes into the template, because it lands
		// inside a JSON string literal.
		return FString(Kind.Operation).Replace(TEXT("{name}"), *JsonText(NameWith(Char)), ESearchCase::CaseSensitive);
	}

	FString Expand(const FString& Body, const FAssetUnderTest& Asset)
	{
		// Placeholders are replaced anywhere in the finished body, including in text that Batch
		// added.
		return Body.Replace(TEXT("{asset}"), *Asset.Path, ESearchCase::CaseSensitive).Replace(TEXT("{node}"), *Asset.Node, ESearchCase::CaseSensitive);
	}

	/** The results of a batch reply, in operation order. */
	TArray<TSharedPtr<FJsonValue>> Results(const FReply& Reply)
	{
		const TSharedPtr<FJsonObject>* Data = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Results = nullptr;
		if (Reply.Envelope.IsValid() && Reply.Envelope->TryGetObjectField(TEXT("data"), Data) && (*Data)->TryGetArrayField(TEXT("results"), Results))
		{
			return *Results;
		}
		// A reply without data.results gives an empty list, which fails the count check in the
		// caller.
		return {};
	}
}

// The printable characters go in one batch per kind of name; each control character is a request of
// its own, since the request that carries one is refused whole.
TEST(NameCharacters, EveryCharacterIsKeptExactlyOrRefusedForEveryKindOfName)
{
	EnsureWorld();
	for (const FNamingKind& Kind : NamingKinds())
	{
		SCOPED_TRACE(Kind.Label);
		FAssetUnderTest Asset = MakeAsset(Kind.Kind);
		// The file text captured here proves that none of the refused control-character requests
		// changed the package.
		const FString Before = FileText(Asset.Package);
		// This loop visits 0x01 to 0x1F, then jumps to 0x7F; the next step reaches 0x80 and ends
		// it, so 32 characters are sent. Code 0 is never sent.
		for (TCHAR Char = 1; Char <= 0x7F; Char = Char == 0x1F ? 0x7F : Char + 1)
		{
			const FReply Refused = Call(Kind.Handler, Expand(Batch(Kind.AssetKey, Operation(Kind, Char)), Asset));
			// Each request must both be marked as failed and carry INVALID_NAME, since the whole
			// request is refused.
			EXPECT_TRUE(MarksFailure(Refused) && Refused.Body.Contains(TEXT("INVALID_NAME"), ESearchCase::CaseSensitive)) << "control " << int32(Char) << ": " << TCHAR_TO_UTF8(*Refused.Body);
		}
		SaveIfDirty(Asset.Package);
		// The package is saved first so that any change a refused request made in memory would
		// show up in the file.
		EXPECT_TEXT_EQ(FileText(Asset.Package), Before);

		TArray<FString> Operations;
		TArray<TCHAR> Characters;
		// This covers 0x20 to 0x7E: 95 operations in one batch, whose records line up index by
		// index with Characters.
		for (TCHAR Char = 0x20; Char < 0x7F; ++Char)
		{
			Operations.Add(Operation(Kind, Char));
			Characters.Add(Char);
		}
		const FReply Reply = Call(Kind.Handler, Expand(Batch(Kind.AssetKey, FString::Join(Operations, TEXT(","))), Asset));
		const TArray<TSharedPtr<FJsonValue>> Records = Results(Reply);
		// An ASSERT returns from the whole test, so a count mismatch here also skips every kind
		// after this one.
		ASSERT_EQ(Records.Num(), Characters.Num()) << TCHAR_TO_UTF8(*Reply.Body);
		TArray<FString> Kept;
		FString Accepted;
		FString Refused;
		for (int32 Index = 0; Index < Characters.Num(); ++Index)
		{
			const TSharedPtr<FJsonObject> Record = Records[Index]->AsObject();
			const bool bSucceeded = Record->GetBoolField(TEXT("success"));
			(bSucceeded ? Accepted : Refused).AppendChar(Characters[Index]);
			if (bSucceeded)
			{
				Kept.Add(NameWith(Characters[Index]));
			}
			else
			{
				EXPECT_TEXT_EQ(Record->GetStringField(TEXT("error_code")), TEXT("INVALID_NAME")) << "character " << int32(Characters[Index]);
			}
			// The handler's refusal must match the table. For example, '.' is refused for a
			// montage slot but accepted for a montage section.
			EXPECT_EQ(!bSucceeded, IsRefused(Characters[Index], Kind.Refuses)) << "character '" << TCHAR_TO_UTF8(*FString::ChrN(1, Characters[Index])) << "' (" << int32(Characters[Index]) << ")";
		}

		SaveIfDirty(Asset.Package);
		const FString Saved = FileText(Asset.Package);
		// The read-back is taken before the reload so that the read after the reload can be
		// compared with it byte for byte.
		const FReply ReadBefore = ReadBack(Kind.Kind, Asset);
		FString Error;
		const FString Resaved = ReloadAndResave(Asset.Package, Error);
		EXPECT_TEXT_EQ(Error, TEXT(""));
		EXPECT_TEXT_EQ(Resaved, Saved);
		const FReply ReadAfter = ReadBack(Kind.Kind, Asset);
		EXPECT_TEXT_EQ(ReadAfter.Body, ReadBefore.Body);
		// Every accepted name must survive the reload and still appear somewhere in the read-back.
		for (const FString& Name : Kept)
		{
			EXPECT_TRUE(ReplyShows(ReadAfter, Name)) << "not read back after a reload: " << TCHAR_TO_UTF8(*Name);
		}
	}
}

namespace
{
	FReply CreateAsset(const FString& Body)
	{
		return Call(&FSorvanixModule::HandleCreateAsset, Body);
	}

	/** Unloads the package and loads it again from its file, as a restart would; the asset loaded back, or null. */
	template <typename T>
	T* Reloaded(const FString& Package)
	{
		FString Error;
		ReloadAndResave(Package, Error);
		EXPECT_TEXT_EQ(Error, TEXT("")) << TCHAR_TO_UTF8(*Package);
		// The object path is the package plus its asset name: "/Game/NameTable/S_Chars" becomes
		// "/Game/NameTable/S_Chars.S_Chars". The resaved text itself is not used here.
		return LoadObject<T>(nullptr, *(Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package)));
	}
}

// Names that create_asset stores: a structure's fields, an enumeration's entries, the asset's own name.
TEST(NameCharacters, StructureFieldsEnumEntriesAndAssetNamesAreKeptExactlyOrRefused)
{
	EnsureWorld();
	TArray<TCHAR> Printable;
	for (TCHAR Char = 0x20; Char < 0x7F; ++Char)
	{
		Printable.Add(Char);
	}

	// Fields: one structure with a field per character; a refused name makes no member.
	TArray<FString> Fields;
	for (const TCHAR Char : Printable)
	{
		Fields.Add(FString::Printf(TEXT(R"({"name":"%s","type":"int"})"), *JsonText(NameWith(Char))));
	}
	// A single structure carries all 95 fields; refused fields are expected to be dropped from it,
	// not to fail the asset.
	const FReply Struct = CreateAsset(FString::Printf(TEXT(R"({"asset_type":"UserDefinedStruct","name":"S_Chars","path":"/Game/NameTable","fields":[%s]})"), *FString::Join(Fields, TEXT(","))));
	ASSERT_FALSE(Struct.Envelope->GetObjectField(TEXT("data"))->GetArrayField(TEXT("fields")).IsEmpty()) << TCHAR_TO_UTF8(*Struct.Body);
	const TArray<TSharedPtr<FJsonValue>> Reports = Struct.Envelope->GetObjectField(TEXT("data"))->GetArrayField(TEXT("fields"));
	// There is one report per requested field, in request order, so each Index maps back to its
	// character.
	ASSERT_EQ(Reports.Num(), Printable.Num());
	TArray<FString> KeptFields;
	for (int32 Index = 0; Index < Printable.Num(); ++Index)
	{
		const TSharedPtr<FJsonObject> Report = Reports[Index]->AsObject();
		const bool bRefused = IsRefused(Printable[Index], ObjectNameRefuses);
		EXPECT_TEXT_EQ(Report->GetStringField(TEXT("error_code")), bRefused ? TEXT("INVALID_NAME") : TEXT("")) << "field character " << int32(Printable[Index]);
		EXPECT_FALSE(Report->HasField(TEXT("rename_error"))) << TCHAR_TO_UTF8(*Struct.Body);
		if (!bRefused)
		{
			KeptFields.Add(NameWith(Printable[Index]));
		}
	}
	SaveIfDirty(TEXT("/Game/NameTable/S_Chars"));
	UUserDefinedStruct* ReloadedStruct = Reloaded<UUserDefinedStruct>(TEXT("/Game/NameTable/S_Chars"));
	ASSERT_NE(ReloadedStruct, nullptr);
	TArray<FString> Members;
	for (const FStructVariableDescription& Member : FStructureEditorUtils::GetVarDesc(ReloadedStruct))
	{
		Members.Add(Member.FriendlyName);
	}
	// '|' is in ObjectNameRefuses, so no kept name contains it and the joined lists compare
	// without ambiguity, in declaration order.
	EXPECT_TEXT_EQ(FString::Join(Members, TEXT("|")), FString::Join(KeptFields, TEXT("|")));

	// Entries and asset names: an enumeration per character, since one refused entry refuses the enumeration.
	int32 Number = 0;
	for (const TCHAR Char : Printable)
	{
		const std::string Trace = "character " + std::to_string(int32(Char));
		SCOPED_TRACE(Trace);
		const FString Entry = NameWith(Char);
		// A counter gives each character its own enumeration, E_Entry1 through E_Entry95, so no
		// two creations collide.
		const FString EnumName = FString::Printf(TEXT("E_Entry%d"), ++Number);
		const FReply Enum = CreateAsset(FString::Printf(TEXT(R"({"asset_type":"UserDefinedEnum","name":"%s","path":"/Game/NameTable","entries":["%s"]})"), *EnumName, *JsonText(Entry)));
		// Entries refuse no printable character, so every one of these creations must succeed.
		ASSERT_EQ(Enum.Status, 200) << TCHAR_TO_UTF8(*Enum.Body);
		SaveIfDirty(TEXT("/Game/NameTable/") + EnumName);
		const UUserDefinedEnum* ReloadedEnum = Reloaded<UUserDefinedEnum>(TEXT("/Game/NameTable/") + EnumName);
		ASSERT_NE(ReloadedEnum, nullptr);
		EXPECT_TEXT_EQ(ReloadedEnum->GetDisplayNameTextByIndex(0).ToString(), Entry);

		const FString AssetName = TEXT("E_") + NameWith(Char);
		const FReply Named = CreateAsset(FString::Printf(TEXT(R"({"asset_type":"UserDefinedEnum","name":"%s","path":"/Game/NameTable"})"), *JsonText(AssetName)));
		// Asset names follow the stricter AssetNameRefuses list, which also refuses the backslash,
		// '*', '?', '<', '>' and the space.
		EXPECT_EQ(MarksFailure(Named), IsRefused(Char, AssetNameRefuses)) << TCHAR_TO_UTF8(*Named.Body);
		if (MarksFailure(Named))
		{
			EXPECT_TEXT_EQ(Named.ErrorCode(), TEXT("INVALID_ASSET_NAME"));
			// A refused asset name creates nothing, so there is nothing to reload for it.
			continue;
		}
		SaveIfDirty(TEXT("/Game/NameTable/") + AssetName);
		const UUserDefinedEnum* ReloadedNamed = Reloaded<UUserDefinedEnum>(TEXT("/Game/NameTable/") + AssetName);
		ASSERT_NE(ReloadedNamed, nullptr);
		EXPECT_TEXT_EQ(ReloadedNamed->GetName(), AssetName);
	}
	for (TCHAR Char = 1; Char <= 0x7F; Char = Char == 0x1F ? 0x7F : Char + 1)
	{
		// Each control character goes in an enumeration of its own, named E_Control plus the
		// character's code, and must be refused as INVALID_NAME.
		const FReply Refused = CreateAsset(FString::Printf(TEXT(R"({"asset_type":"UserDefinedEnum","name":"E_Control%d","path":"/Game/NameTable","entries":["%s"]})"), int32(Char), *JsonText(NameWith(Char))));
		EXPECT_TEXT_EQ(Refused.ErrorCode(), TEXT("INVALID_NAME")) << "control " << int32(Char);
	}
}
