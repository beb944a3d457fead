#include "RoundTripTable.h"

#include <gtest/gtest.h>

// Names, numbers, texts and class defaults through the operations that store them.
namespace
{
	using namespace RoundTrip;

	std::vector<FCase> BuildCases()
	{
		std::vector<FCase> Cases;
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
		AddNamingCases(Cases, EAsset::Actor, Blueprint, TEXT("blueprint"),
			TEXT(R"({"action":"add_function_param","function":"ApplyDamage","param_name":"{name}","type":"int"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Actor, Components, TEXT("blueprint"), TEXT(R"({"action":"add_component","class":"StaticMeshComponent","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::WidgetBlueprint, Widget, TEXT("widget"), TEXT(R"({"action":"add_widget","class":"TextBlock","name":"{name}","parent":"{node}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"add_state","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"add_conduit","name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::AnimBlueprint, Machine, MachineKey, TEXT(R"({"action":"rename_state","state":"Idle","new_name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::WidgetBlueprint, Widget, TEXT("widget"), TEXT(R"({"action":"rename_widget","name":"{node}","new_name":"{name}"})"), TEXT("INVALID_NAME"));
		AddNamingCases(Cases, EAsset::Montage, Animation, TEXT("asset"), TEXT(R"({"action":"add_section","name":"{name}","start_time":0})"), TEXT("INVALID_NAME"), ENameKind::Value);
		AddNamingCases(Cases, EAsset::Montage, Animation, TEXT("asset"), TEXT(R"({"action":"set_sync_group","group":"{name}","slot_index":1})"), TEXT("INVALID_NAME"), ENameKind::Value);
		// A graph gets the name asked for or none: one taken inside the Blueprint would be numbered in silence.
		const TPair<const TCHAR*, const TCHAR*> TakenNames[] = {{TEXT("add_function"), TEXT("EventGraph")}, {TEXT("add_function"), TEXT("PrintIfActive")},
			{TEXT("add_macro"), TEXT("EventGraph")}, {TEXT("add_macro"), TEXT("GetPrompt")}, {TEXT("add_event_dispatcher"), TEXT("EventGraph")}, {TEXT("add_event_dispatcher"), TEXT("GetPrompt")}};
		for (const TPair<const TCHAR*, const TCHAR*>& Taken : TakenNames)
		{
			Cases.push_back({TCHAR_TO_UTF8(*FString::Printf(TEXT("%s named like the graph %s"), Taken.Key, Taken.Value)), EAsset::Actor, Blueprint,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"({"action":"%s","name":"%s"})"), Taken.Key, Taken.Value)), TEXT("INVALID_NAME")});
		}
		Cases.push_back({"add_component named like a component", EAsset::Actor, Components,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Mesh"})")), TEXT("INVALID_NAME")});
		Cases.push_back({"add_function_param named like a parameter", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_function_param","function":"ApplyDamage","param_name":"Amount","type":"int"})")), TEXT("INVALID_NAME")});
		// A slot is addressed as "Group.Slot": its name holds no ".".
		Cases.push_back({"add_slot_track UpperBody", EAsset::Montage, Animation, Batch(TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"UpperBody"})")), FString()});
		Cases.push_back({"add_slot_track Dot.Name", EAsset::Montage, Animation, Batch(TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"Dot.Name"})")), TEXT("INVALID_NAME")});
		Cases.push_back({"add_slot_track 'Trail '", EAsset::Montage, Animation, Batch(TEXT("asset"), TEXT(R"({"action":"add_slot_track","slot_name":"Trail "})")), TEXT("INVALID_NAME")});

		// Numbers, through the values that store them.
		for (const FString& Number : EdgeNumbers())
		{
			const std::string Tag = TCHAR_TO_UTF8(*Number);
			Cases.push_back({"class default Health " + Tag, EAsset::Actor, Blueprint,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"({"action":"set_class_default","property":"Health","value":"%s"})"), *Number)), FString()});
			Cases.push_back({"component light radius " + Tag, EAsset::Actor, Components,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"({"action":"set_component_property","name":"Light","property":"AttenuationRadius","value":%s})"), *Number)), FString()});
			Cases.push_back({"component scale " + Tag, EAsset::Actor, Components,
				Batch(TEXT("blueprint"), FString::Printf(TEXT(R"J({"action":"set_component_property","name":"Mesh","property":"RelativeScale3D","value":"(X=%s,Y=1,Z=1)"})J"), *Number)), FString()});
			Cases.push_back({"material scalar " + Tag, EAsset::Material, Material,
				Batch(TEXT("material"), FString::Printf(TEXT(R"({"action":"set_property","node":"{node}","property":"DefaultValue","value":%s})"), *Number)), FString()});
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
		Cases.push_back({"class default of a new variable", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"Warmup","type":"float"},{"action":"set_class_default","property":"Warmup","value":"0"})")), FString()});
		Cases.push_back({"class default of a new string", EAsset::Actor, Blueprint,
			Batch(TEXT("blueprint"), TEXT(R"({"action":"add_variable","name":"Title","type":"string","default_value":"x"},{"action":"set_class_default","property":"Title","value":"Say \"hi\"\\n\u00e9"})")), FString()});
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

	FString OperationText(const FReply& Reply, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject> Data = Reply.Envelope->GetObjectField(TEXT("data"));
		return Data->GetArrayField(TEXT("results"))[0]->AsObject()->GetStringField(Key);
	}
}

// A read shows a floating value as the file keeps it, and the text it shows, written back, keeps the same value.
TEST(ToolRoundTrip, ReadsShowFloatingValuesAsTheFileKeepsThem)
{
	EnsureWorld();
	struct FRead
	{
		FHandler Handler;
		const TCHAR* Set;
		const TCHAR* Get;
		const TCHAR* Property;
	};
	const FRead Reads[] = {
		{&FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"set_class_default","property":"Health","value":"%s"})"), TEXT(R"({"action":"get_class_default","property":"Health"})"), TEXT("Health")},
		{&FSorvanixModule::HandleManageComponents, TEXT(R"({"action":"set_component_property","name":"Light","property":"AttenuationRadius","value":"%s"})"),
			TEXT(R"({"action":"get_component_property","name":"Light","property":"AttenuationRadius"})"), TEXT("AttenuationRadius")},
		{&FSorvanixModule::HandleManageComponents, TEXT(R"J({"action":"set_component_property","name":"Mesh","property":"RelativeScale3D","value":"(X=%s,Y=1,Z=1)"})J"),
			TEXT(R"({"action":"get_component_property","name":"Mesh","property":"RelativeScale3D"})"), TEXT("RelativeScale3D")},
	};
	for (const FRead& Read : Reads)
	{
		for (const FString& Number : EdgeNumbers())
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*(FString(Read.Property) + TEXT(" ") + Number)));
			const FAssetUnderTest Asset = MakeAsset(EAsset::Actor);
			const auto Run = [&Asset, &Read](const FString& Operation) {
				return Call(Read.Handler, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Asset.Path, *Operation));
			};
			ASSERT_FALSE(MarksFailure(Run(FString::Printf(Read.Set, *Number))));
			const FString Shown = OperationText(Run(Read.Get), TEXT("value"));
			const FString Saved = FileText(Asset.Package);
			EXPECT_TEXT_CONTAINS(Saved, FString(Read.Property) + TEXT("=") + Shown);

			// The shown text, written back, is the same value: the package saves to the same text.
			const FString Property = Read.Property;
			const FReply Written = Run(FString(Read.Set).Replace(TEXT("(X=%s,Y=1,Z=1)"), TEXT("%s")).Replace(TEXT("%s"), *JsonText(Shown)));
			ASSERT_FALSE(MarksFailure(Written)) << TCHAR_TO_UTF8(*Written.Body);
			SaveIfDirty(Asset.Package);
			EXPECT_TEXT_EQ(FileText(Asset.Package), Saved);
			EXPECT_TEXT_EQ(OperationText(Run(Read.Get), TEXT("value")), Shown);
		}
	}
}
