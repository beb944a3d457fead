/*
 * Builds a table of requests to the tool handlers, each naming something, storing a number or a
 * text, or setting a class default, and hands it to RunCases in one test. Two further tests drive
 * handlers directly through Call: each writes a floating value, reads it back, checks the shown
 * text, writes that text back and requires the saved package bytes to be unchanged. OperationText
 * and Condensed pull a single result field, or the whole envelope as condensed JSON, out of a
 * reply. Each loop pass makes or reuses an asset first, and bytes are compared only after
 * SaveIfDirty.
 */
#include "RoundTripTable.h"

#include "Misc/PackageName.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

// Names, numbers, texts and class defaults through the operations that store them.
namespace
{
	using namespace RoundTrip;

	// Each case holds a label, the kind of asset to make, the handler, the request text, and the
	// error code it must answer with: INVALID_NAME or INVALID_VALUE for refusals, an empty FString
	// where the operation is expected to succeed. Cases run in the order they are pushed.
	std::vector<FCase> BuildCases()
	{
		std::vector<FCase> Cases;
		// Handlers are pointers to FSorvanixModule member functions; many cases share one, each
		// with its own request.
		const FHandler Blueprint = &FSorvanixModule::HandleManageBlueprint;
		const FHandler Components = &FSorvanixModule::HandleManageComponents;
		const FHandler Widget = &FSorvanixModule::HandleEditWidget;
		const FHandler Machine = &FSorvanixModule::HandleManageStateMachine;
		const FHandler Animation = &FSorvanixModule::HandleManageAnimation;
		const FHandler Material = &FSorvanixModule::HandleEditMaterial;
		const FHandler Graph = &FSorvanixModule::HandleEditGraph;

		// Names, through every operation that names something.
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"{name}","type":"float"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_function","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_macro","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_custom_event","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"), TEXT(R"({"action":"add_event_dispatcher","name":"{name}"})"), TEXT("INVALID_NAME"));
		// The parameter goes on ApplyDamage; the duplicate case below needs that function to
		// already hold a parameter named Amount.
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"),
			TEXT(R"({"action":"add_function_param","function":"ApplyDamage","param_name":"{name}","type":"int"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Actor, Components, TEXT("blueprint"), TEXT(R"({"action":"add_component","class":"StaticMeshComponent","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::WidgetBlueprint, Widget, TEXT("widget"), TEXT(R"({"action":"add_widget","class":"TextBlock","name":"{name}","parent":"{node}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"add_state","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"add_conduit","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"rename_state","state":"Idle","new_name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::WidgetBlueprint, Widget, TEXT("widget"), TEXT(R"({"action":"rename_widget","name":"{node}","new_name":"{name}"})"), TEXT("INVALID_NAME"));
		// These two calls pass ENameKind::Value; every other call above takes the parameter's
		// default.
		AddNamingCases(Cases, EAsset::Montage, Animation, TEXT("asset"), TEXT(R"({"action":"add_section","name":"{name}","start_time":0})"), TEXT("INVALID_NAME"), ENameKind::Value);
		AddNamingCases(Cases, EAsset::Montage, Animation, TEXT("asset"), TEXT(R"({"action":"set_sync_group","group":"{name}","slot_index":1})"), TEXT("INVALID_NAME"), ENameKind::Value);
		// A graph gets the name asked for or none: one taken inside the Blueprint would be numbered in silence.
		const TPair<const TCHAR*, const TCHAR*> TakenNames[] = {{TEXT("add_function"), TEXT("EventGraph")}, {TEXT("add_function"), TEXT("PrintIfActive")},
			{TEXT("add_macro"), TEXT("EventGraph")}, {TEXT("add_macro"), TEXT("GetPrompt")}, {TEXT("add_event_dispatcher"), TEXT("EventGraph")}, {TEXT("add_event_dispatcher"), TEXT("GetPrompt")}};
		// Each pair becomes one case with a label such as "add_macro named like the graph
		// GetPrompt" and the request {"action":"add_macro","name":"GetPrompt"}, which must be
		// refused rather than given a numbered name.
		for (const TPair<const TCHAR*, const TCHAR*>& Taken : TakenNames)
		{
			Cases.push_back({TCHAR_TO_UTF8(*FString::Printf(TEXT("%s named like the graph %s"), Taken.Key, Taken.Value)), EAsset::Actor, Blueprint,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"({"action":"%s","name":"%s"})"), Taken.Key, Taken.Value)), TEXT("INVALID_NAME")});
		}
		// A different class does not help: the name Mesh is already a component, the one the scale
		// cases below write to.
		Cases.push_back({"add_component named like a component", EAsset::Actor, Components,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Mesh"})")), TEXT("INVALID_NAME")});
		Cases.push_back({"add_function_param named like a parameter", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_function_param","function":"ApplyDamage","param_name":"Amount","type":"int"})")), TEXT("INVALID_NAME")});
		// A slot is addressed as "Group.Slot": its name holds no ".".
		Cases.push_back({"add_slot_track UpperBody", EAsset::Montage, Animation, Batch(TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"UpperBody"})")), FString()});
		Cases.push_back({"add_slot_track Dot.Name", EAsset::Montage, Animation, Batch(TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"Dot.Name"})")), TEXT("INVALID_NAME")});
		// A trailing blank is refused just like a dot.
		Cases.push_back({"add_slot_track 'Trail '", EAsset::Montage, Animation, Batch(TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"Trail "})")), TEXT("INVALID_NAME")});

		// Numbers, through the values that store them.
		for (const FString& Number : EdgeNumbers())
		{
			// The number's text, in UTF-8, makes each label distinct, e.g. "component scale 600"
			// for the text 600.
			const std::string Tag = TCHAR_TO_UTF8(*Number);
			Cases.push_back({"class default Health " + Tag, EAsset::Actor, Blueprint,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"({"action":"set_class_default","property":"Health","value":"%s"})"), *Number)), FString()});
			// The Health value is sent as a JSON string, while AttenuationRadius gets the number
			// unquoted, as a JSON number, so both ways of sending a value are covered.
			Cases.push_back({"component light radius " + Tag, EAsset::Actor, Components,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"({"action":"set_component_property","name":"Light","property":"AttenuationRadius","value":%s})"), *Number)), FString()});
			// The R"J( delimiter is needed because the text holds )" after Z=1, which would end a
			// plain raw string early.
			Cases.push_back({"component scale " + Tag, EAsset::Actor, Components,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"J({"action":"set_component_property","name":"Mesh","property":"RelativeScale3D","value":"(X=%s,Y=1,Z=1)"})J"), *Number)), FString()});
			Cases.push_back({"material scalar " + Tag, EAsset::Material, Material,
				Batch(TEXT("material"), FString::Printf(TEXT(R"({"action":"set_property","node":"{node}","property":"DefaultValue","value":%s})"), *Number)), FString()});
			// Texts starting with "-" or "3.4" are swapped for 0.5, so "-0" gives start_time 0.5;
			// every other number goes in as it is. The section comes after an add_segment in the
			// same operations list.
			Cases.push_back({"montage section time " + Tag, EAsset::Montage, Animation,
				Batch(TEXT("asset"), FString::Printf(TEXT(R"({"action":"add_segment","animation":"/Game/Characters/AS_Run.AS_Run"},{"action":"add_section","name":"Mid","start_time":%s})"),
					Number.StartsWith(TEXT("-")) || Number.StartsWith(TEXT("3.4")) ? TEXT("0.5") : *Number)), FString()});
		}

		// Notify times, with names kept as values.
		for (const FString& Time : {FString(TEXT("0.123456789")), FString(TEXT("1e-07"))})
		{
			Cases.push_back({"montage notify time " + std::string(TCHAR_TO_UTF8(*Time)), EAsset::Montage, Animation,
				Batch(TEXT("asset"), FString::Printf(TEXT(R"({"action":"add_segment","animation":"/Game/Characters/AS_Run.AS_Run"},{"action":"add_notify","name":"Step \u540d","time":%s})"), *Time)), FString()});
		}

		// Class defaults of every kind, also on a variable added in the same batch.
		Cases.push_back({"class default bool false", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"set_class_default","property":"bIsActive","value":"false"})")), FString()});
		// The default is set on a variable that exists only because the operation before it in the
		// same batch ran first.
		Cases.push_back({"class default of a new variable", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"Warmup","type":"float"},{"action":"set_class_default","property":"Warmup","value":"0"})")), FString()});
		// After JSON decoding the value is: Say, a quoted hi, a backslash followed by the letter n
		// (not a line break), then a non-ASCII character.
		Cases.push_back({"class default of a new string", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"Title","type":"string","default_value":"x"},{"action":"set_class_default","property":"Title","value":"Say \"hi\"\\n\u00e9"})")), FString()});
		// -2147483648 is the lowest int32, and it replaces the default of 5 given when the
		// variable was added.
		Cases.push_back({"class default of a new int at its limit", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"Count","type":"int","default_value":"5"},{"action":"set_class_default","property":"Count","value":"-2147483648"})")), FString()});

		// Texts: a pin default keeps every character, and a NUL is refused with its key named.
		Cases.push_back({"pin default text", EAsset::Actor, Graph,
			TEXT(R"({"blueprint":"{asset}","graph":"EventGraph","operations":[{"action":"set_pin_default","node":"K2Node_CallFunction_8","pin":"InString","value":"a \"b\", c\\d\n\t\u00e9 \u540d"}]})"), FString()});
		Cases.push_back({"pin default with NUL", EAsset::Actor, Graph,
			TEXT(R"({"blueprint":"{asset}","graph":"EventGraph","operations":[{"action":"set_pin_default","node":"K2Node_CallFunction_8","pin":"InString","value":"a\u0000b"}]})"), TEXT("INVALID_VALUE")});

		// A state renamed to a name that differs from another's only by blanks is refused like add_state's.
		Cases.push_back({"rename beside a namesake", EAsset::AnimBlueprint, Machine,
			Batch(MachineKey, TEXT(R"({"action":"rename_state","state":"WalkRun","new_name":" Idle "})")), TEXT("INVALID_NAME")});
		return Cases;
	}
}

TEST(ToolRoundTrip, EverySuccessComesBackExactlyAfterAReloadAndEveryRefusalLeavesTheFile)
{
	RoundTrip::RunCases(BuildCases());
}

namespace
{
	using namespace RoundTrip;

	// Reads field Key of data.results[0], so only the first operation's result is seen; every
	// caller here sends one operation when it reads. A refused operation carries its error_code
	// and error in that same entry.
	FString OperationText(const FReply& Reply, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject> Data = Reply.Envelope->GetObjectField(TEXT("data"));
		return Data->GetArrayField(TEXT("results"))[0]->AsObject()->GetStringField(Key);
	}

	// "/Game/A/BP_X" gives "/Game/A/BP_X.BP_X", the object path of the package's main asset.
	FString ObjectPathOf(const FString& Package)
	{
		return Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package);
	}

	/** The reply's envelope as condensed JSON, numbers as the wire carries them. */
	FString Condensed(const FReply& Reply)
	{
		FString Text;
		// Condensed output has no blanks, so the fragments the JSON test searches for must be
		// written with none.
		FJsonSerializer::Serialize(Reply.Envelope.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}
}

// A read shows every floating value, alone or inside a struct, set or map, as the shortest text
// that reads back as the same value; that text, written back, saves the package to the very same
// bytes. A write that would merge two set elements or two map keys is refused and changes nothing.
TEST(ToolRoundTrip, ReadsShowTheShortestExactNumbersAndWriteBackToTheSameBytes)
{
	EnsureWorld();
	// One number per row: the text written, then the text a read must show when the property is
	// stored as a float and when it is stored as a double. For example, 0.3333333333333333 shows
	// as 0.33333334 from a float but keeps every digit from a double, and 3.4028234e38 shows as
	// 3.4028235e+38 from a float, with the exponent sign added.
	struct FNumber
	{
		const TCHAR* Written;
		/** What a float read shows, and a double read. */
		const TCHAR* AsFloat;
		const TCHAR* AsDouble;
	};
	const FNumber Numbers[] = {
		{TEXT("1e-07"), TEXT("1e-07"), TEXT("1e-07")},
		{TEXT("0.1"), TEXT("0.1"), TEXT("0.1")},
		{TEXT("0.3333333333333333"), TEXT("0.33333334"), TEXT("0.3333333333333333")},
		{TEXT("0.123456789"), TEXT("0.12345679"), TEXT("0.123456789")},
		{TEXT("3.4028234e38"), TEXT("3.4028235e+38"), TEXT("3.4028234e+38")},
		{TEXT("-0"), TEXT("-0"), TEXT("-0")},
		{TEXT("1.401298464324817e-45"), TEXT("1e-45"), TEXT("1.401298464324817e-45")},
		{TEXT("-2.5e-38"), TEXT("-2.5e-38"), TEXT("-2.5e-38")},
		{TEXT("600"), TEXT("600"), TEXT("600")},
	};
	// One stored property per row; Value shapes the written text and Shown the expected read, so
	// struct, set and map values can wrap the number.
	struct FRead
	{
		FHandler Handler;
		/** The write, "%s" standing for the value's text. */
		const TCHAR* Set;
		const TCHAR* Get;
		/** The value written, {v} standing for the number. */
		const TCHAR* Value;
		/** The text shown for it ({f}: the number as a float shows it, {d}: as a double). */
		const TCHAR* Shown;
	};
	// The Health and RelativeScale3D rows expect the double text, while AttenuationRadius and the
	// Weights and Curve variables expect the float text.
	const FRead Reads[] = {
		{&FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"set_class_default","property":"Health","value":"%s"})"), TEXT(R"({"action":"get_class_default","property":"Health"})"),
			TEXT("{v}"), TEXT("{d}")},
		{&FSorvanixModule::HandleManageComponents, TEXT(R"({"action":"set_component_property","name":"Light","property":"AttenuationRadius","value":"%s"})"),
			TEXT(R"({"action":"get_component_property","name":"Light","property":"AttenuationRadius"})"), TEXT("{v}"), TEXT("{f}")},
		{&FSorvanixModule::HandleManageComponents, TEXT(R"({"action":"set_component_property","name":"Mesh","property":"RelativeScale3D","value":"%s"})"),
			TEXT(R"({"action":"get_component_property","name":"Mesh","property":"RelativeScale3D"})"), TEXT("(X={v},Y=1,Z=1)"), TEXT("(X={d},Y=1,Z=1)")},
		{&FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"set_class_default","property":"Weights","value":"%s"})"), TEXT(R"({"action":"get_class_default","property":"Weights"})"),
			TEXT("(0.5,{v})"), TEXT("(0.5,{f})")},
		{&FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"set_class_default","property":"Curve","value":"%s"})"), TEXT(R"({"action":"get_class_default","property":"Curve"})"),
			TEXT("((0.5, 1),({v}, 2))"), TEXT("((0.5, 1),({f}, 2))")},
	};
	// Both variables are added on every fresh asset, even for rows that never touch them.
	const TCHAR* const Variables = TEXT(R"({"action":"add_variable","name":"Weights","type":"set<float>"},{"action":"add_variable","name":"Curve","type":"map<float,int>"})");
	for (const FRead& Read : Reads)
	{
		for (const FNumber& Number : Numbers)
		{
			// With the Mesh row and 0.1, Value becomes "(X=0.1,Y=1,Z=1)" and is printed into Set's
			// "%s", giving a request whose value field is that text.
			const FString Set = FString::Printf(Read.Set, *FString(Read.Value).Replace(TEXT("{v}"), Number.Written, ESearchCase::CaseSensitive));
			SCOPED_TRACE(TCHAR_TO_UTF8(*Set));
			// A new asset for each row and number, so one write's leftovers cannot change the
			// bytes a later pass compares.
			const FAssetUnderTest Asset = MakeAsset(EAsset::Actor);
			const auto Run = [&Asset, &Read](const FString& Operation) {
				return Call(Read.Handler, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Asset.Path, *Operation));
			};
			ASSERT_FALSE(MarksFailure(Call(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Asset.Path, Variables))));
			ASSERT_FALSE(MarksFailure(Run(Set)));
			const FString Shown = OperationText(Run(Read.Get), TEXT("value"));
			EXPECT_TEXT_EQ(Shown, FString(Read.Shown).Replace(TEXT("{f}"), Number.AsFloat, ESearchCase::CaseSensitive).Replace(TEXT("{d}"), Number.AsDouble, ESearchCase::CaseSensitive));
			// Bytes after the first write are the baseline the write-back must reproduce exactly.
			const TArray<uint8> Saved = FileBytes(Asset.Package);

			// The shown text, written back, is the same value: the package saves to the same bytes.
			const FReply Written = Run(FString::Printf(Read.Set, *JsonText(Shown)));
			ASSERT_FALSE(MarksFailure(Written)) << TCHAR_TO_UTF8(*Written.Body);
			SaveIfDirty(Asset.Package);
			EXPECT_TRUE(FileBytes(Asset.Package) == Saved) << TCHAR_TO_UTF8(*FileText(Asset.Package));
			// A second read after the write-back must show the same text.
			EXPECT_TEXT_EQ(OperationText(Run(Read.Get), TEXT("value")), Shown);
		}
	}

	// Two elements equal at six decimals stay two; two that are one float are refused, and named.
	const FAssetUnderTest Asset = MakeAsset(EAsset::Actor);
	const auto Run = [&Asset](const FString& Operation) {
		return Call(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Asset.Path, *Operation));
	};
	ASSERT_FALSE(MarksFailure(Run(Variables)));
	// 0.1 and 0.1000004 are equal at six decimals but are different floats, so both set elements
	// and both map keys must survive.
	ASSERT_FALSE(MarksFailure(Run(TEXT(R"J({"action":"set_class_default","property":"Weights","value":"(0.1,0.1000004)"},{"action":"set_class_default","property":"Curve","value":"((0.1, 1),(0.1000004, 2))"})J"))));
	const TArray<uint8> Saved = FileBytes(Asset.Package);
	EXPECT_TEXT_EQ(OperationText(Run(TEXT(R"({"action":"get_class_default","property":"Weights"})")), TEXT("value")), TEXT("(0.1,0.1000004)"));
	EXPECT_TEXT_EQ(OperationText(Run(TEXT(R"({"action":"get_class_default","property":"Curve"})")), TEXT("value")), TEXT("((0.1, 1),(0.1000004, 2))"));
	// Each write names two texts that parse to the same float: 0.1 and 0.10000000001, 0.100000 and
	// 0.1, 1e-07 and 0.0000001. The message gives how many elements or keys would remain out of
	// how many were given.
	const struct
	{
		const TCHAR* Operation;
		const TCHAR* Error;
	} Merges[] = {
		{TEXT(R"J({"action":"set_class_default","property":"Weights","value":"(0.1,0.5,0.10000000001)"})J"),
			TEXT("set_class_default 'Weights': the set 'Weights' would keep 2 of the 3 elements given: '0.1' and '0.10000000001' are one and the same float")},
		{TEXT(R"J({"action":"set_class_default","property":"Curve","value":"((0.100000, 1),(0.1, 2))"})J"),
			TEXT("set_class_default 'Curve': the map 'Curve' would keep 1 of the 2 keys given: '0.100000' and '0.1' are one and the same float")},
		{TEXT(R"J({"action":"add_variable","name":"Fresh","type":"set<float>","default_value":"(1e-07,0.0000001)"})J"),
			TEXT("default_value of 'Fresh': the set 'Fresh' would keep 1 of the 2 elements given: '1e-07' and '0.0000001' are one and the same float")},
	};
	for (const auto& Merge : Merges)
	{
		const FReply Refused = Run(Merge.Operation);
		ASSERT_TRUE(MarksFailure(Refused)) << TCHAR_TO_UTF8(*Refused.Body);
		EXPECT_TEXT_EQ(OperationText(Refused, TEXT("error_code")), TEXT("INVALID_VALUE"));
		EXPECT_TEXT_EQ(OperationText(Refused, TEXT("error")), Merge.Error);
	}
	// After all three refusals the package must save to the bytes from before them, and Curve must
	// keep its value.
	SaveIfDirty(Asset.Package);
	EXPECT_TRUE(FileBytes(Asset.Package) == Saved) << TCHAR_TO_UTF8(*FileText(Asset.Package));
	EXPECT_TEXT_EQ(OperationText(Run(TEXT(R"({"action":"get_class_default","property":"Curve"})")), TEXT("value")), TEXT("((0.1, 1),(0.1000004, 2))"));
	// The refused add_variable left no variable behind, so reading Fresh finds no property.
	EXPECT_TEXT_EQ(OperationText(Run(TEXT(R"({"action":"get_class_default","property":"Fresh"})")), TEXT("error_code")), TEXT("PROPERTY_NOT_FOUND"));
}

// A float a read shows as a JSON number is the shortest number that reads back as that float
// (0.1, not 0.10000000149011612); written back as shown, the package saves to the same bytes.
TEST(ToolRoundTrip, JsonReadsShowFloatsAtTheirShortestNumber)
{
	EnsureWorld();
	const FString Instance = NewMaterialInstance();
	const FString Widget = NewWidgetBlueprint();
	// The copied sample provides the Locomotion machine with its WalkRun and Idle states used by
	// the transition write.
	const FString Machine = CopySample(TEXT("/Game/Characters/ABP_Character"));
	const FString InstancePath = ObjectPathOf(Instance);
	const FString WidgetPath = ObjectPathOf(Widget);
	const FString MachinePath = ObjectPathOf(Machine);
	// Label sits inside Box, so its slot is the one set_slot_property gives the padding to.
	ASSERT_FALSE(MarksFailure(Call(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT(R"({"widget":"%s","operations":[
		{"action":"add_widget","class":"VerticalBox","name":"Box","parent":"%s"},{"action":"add_widget","class":"TextBlock","name":"Label","parent":"Box"}]})"),
		*WidgetPath, *RootWidgetName(Widget)))));
	// Each row holds the package, the write request and the read request. The %%s survives the
	// first Printf as %s, which the loop fills with the number.
	const FString Reads[][3] = {
		{Instance, FString::Printf(TEXT(R"({"instance":"%s","parameters":[{"name":"Rough","type":"scalar","value":%%s}]})"), *InstancePath),
			FString::Printf(TEXT(R"({"material":"%s"})"), *InstancePath)},
		{Widget, FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"set_slot_property","name":"Label","properties":{"padding":[%%s,0,0,0]}}]})"), *WidgetPath),
			FString::Printf(TEXT(R"({"widget":"%s"})"), *WidgetPath)},
		{Machine, FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"Locomotion","operations":[{"action":"set_transition_properties","from":"WalkRun","to":"Idle","crossfade_duration":%%s}]})"), *MachinePath),
			FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"Locomotion","operations":[{"action":"get"}]})"), *MachinePath)},
	};
	// Writers, Readers and Shapes are indexed by Kind together with Reads, so all four must stay
	// in the same order.
	const FHandler Writers[] = {&FSorvanixModule::HandleSetMaterialInstanceParameter, &FSorvanixModule::HandleEditWidget, &FSorvanixModule::HandleManageStateMachine};
	const FHandler Readers[] = {&FSorvanixModule::HandleMaterialOverview, &FSorvanixModule::HandleDescribeWidget, &FSorvanixModule::HandleManageStateMachine};
	// The trailing comma or closing bracket after the number makes the match exact, so a shown 0.1
	// cannot match the start of a longer number such as 0.12.
	const TCHAR* const Shapes[] = {TEXT("\"name\":\"Rough\",\"value\":%s,"), TEXT("\"padding\":[%s,0,0,0]"), TEXT("\"crossfade_duration\":%s,")};
	const struct
	{
		const TCHAR* Written;
		const TCHAR* Shown;
	} Numbers[] = {{TEXT("0.1"), TEXT("0.1")}, {TEXT("1e-07"), TEXT("1e-07")}, {TEXT("0.3333333333333333"), TEXT("0.33333334")}, {TEXT("3.4028234e38"), TEXT("3.4028235e+38")}};
	for (int32 Kind = 0; Kind < UE_ARRAY_COUNT(Writers); ++Kind)
	{
		for (const auto& Number : Numbers)
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*FString::Printf(*Reads[Kind][1], Number.Written)));
			ASSERT_FALSE(MarksFailure(Call(Writers[Kind], FString::Printf(*Reads[Kind][1], Number.Written))));
			// The asset is shared by all numbers of one kind, so the baseline is taken after each
			// number's own write and save.
			SaveIfDirty(Reads[Kind][0]);
			const TArray<uint8> Saved = FileBytes(Reads[Kind][0]);
			const FString Shown = FString::Printf(Shapes[Kind], Number.Shown);
			// The read's condensed envelope must contain the fragment, e.g.
			// "padding":[0.33333334,0,0,0] for 0.3333333333333333.
			EXPECT_TEXT_CONTAINS(Condensed(Call(Readers[Kind], Reads[Kind][2])), Shown);

			// Writing the shown text back and saving must leave the file byte for byte as it was.
			ASSERT_FALSE(MarksFailure(Call(Writers[Kind], FString::Printf(*Reads[Kind][1], Number.Shown))));
			SaveIfDirty(Reads[Kind][0]);
			EXPECT_TRUE(FileBytes(Reads[Kind][0]) == Saved) << TCHAR_TO_UTF8(*FileText(Reads[Kind][0]));
		}
	}
}
