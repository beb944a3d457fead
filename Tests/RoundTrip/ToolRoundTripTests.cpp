#include "RoundTripWorld.h"

#include "Misc/PackageName.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The guard for "a success is what is kept": every mutating operation of every tool, with
// ordinary and edge names and values, applied to a saved asset, then the package unloaded and
// loaded again from its file as after a host restart. A success must come back exactly (the
// reloaded package saves to the same text the tool saved, and the read tool answers the same
// before and after); a refusal must leave the file as it was. Grow the table with the tools.
namespace
{
	using RoundTrip::FReply;
	using FHandler = FSorvanixModule::FToolHandler;

	enum class EAsset
	{
		Actor,
		AnimBlueprint,
		WidgetBlueprint,
		Montage,
		Material,
	};

	struct FAssetUnderTest
	{
		FString Package;
		/** The object path the tools are given. */
		FString Path;
		/** A node name the operations may use ({node}). */
		FString Node;
	};

	FAssetUnderTest MakeAsset(EAsset Kind)
	{
		FAssetUnderTest Asset;
		switch (Kind)
		{
		case EAsset::Actor: Asset.Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor")); break;
		case EAsset::AnimBlueprint: Asset.Package = RoundTrip::CopySample(TEXT("/Game/Characters/ABP_Character")); break;
		case EAsset::WidgetBlueprint: Asset.Package = RoundTrip::NewWidgetBlueprint(); break;
		case EAsset::Montage: Asset.Package = RoundTrip::NewMontage(); break;
		case EAsset::Material: Asset.Package = RoundTrip::NewMaterial(Asset.Node); break;
		}
		Asset.Path = Asset.Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Asset.Package);
		if (Kind == EAsset::WidgetBlueprint)
		{
			Asset.Node = RoundTrip::RootWidgetName(Asset.Package);
		}
		return Asset;
	}

	/** The read-tool request that shows what a kind of asset keeps. */
	FReply ReadBack(EAsset Kind, const FAssetUnderTest& Asset)
	{
		switch (Kind)
		{
		case EAsset::Actor:
			return RoundTrip::Call(&FSorvanixModule::HandleManageBlueprint,
				FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_class_default"}]})"), *Asset.Path));
		case EAsset::AnimBlueprint:
			return RoundTrip::Call(&FSorvanixModule::HandleManageStateMachine,
				FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"AnimGraph/Locomotion","operations":[{"action":"get"}]})"), *Asset.Path));
		case EAsset::WidgetBlueprint:
			return RoundTrip::Call(&FSorvanixModule::HandleDescribeWidget, FString::Printf(TEXT(R"({"widget":"%s"})"), *Asset.Path));
		case EAsset::Montage:
			return RoundTrip::Call(&FSorvanixModule::HandleManageAnimation,
				FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"get"}]})"), *Asset.Path));
		case EAsset::Material:
			return RoundTrip::Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path));
		}
		return FReply();
	}

	/** A text as a JSON string's contents. */
	FString JsonText(const FString& Text)
	{
		FString Out;
		for (const TCHAR Char : Text)
		{
			if (Char == TEXT('"') || Char == TEXT('\\'))
			{
				Out.AppendChar(TEXT('\\'));
				Out.AppendChar(Char);
			}
			else if (Char < 0x20)
			{
				Out += FString::Printf(TEXT("\\u%04x"), int32(Char));
			}
			else
			{
				Out.AppendChar(Char);
			}
		}
		return Out;
	}

	struct FCase
	{
		std::string Label;
		EAsset Kind;
		FHandler Handler;
		/** The request, with {asset} for the asset's path and {node} for its node. */
		FString Body;
		/** Empty: every operation must succeed; else the error code the request is refused with. */
		FString RefusedWith;
	};

	/** The asset key of a state-machine batch, which names the machine too. */
	const TCHAR* const MachineKey = TEXT("machine");

	FString Expand(const FString& Body, const FAssetUnderTest& Asset)
	{
		return Body.Replace(TEXT("{asset}"), *Asset.Path, ESearchCase::CaseSensitive).Replace(TEXT("{node}"), *Asset.Node, ESearchCase::CaseSensitive);
	}

	FString Batch(const TCHAR* AssetKey, const FString& Operations)
	{
		if (FCString::Strcmp(AssetKey, MachineKey) == 0)
		{
			return FString::Printf(TEXT(R"({"blueprint":"{asset}","state_machine":"AnimGraph/Locomotion","operations":[%s]})"), *Operations);
		}
		return FString::Printf(TEXT(R"({"%s":"{asset}","operations":[%s]})"), AssetKey, *Operations);
	}

	/** Names every naming operation takes: the plain ones are kept as given, the others are refused. */
	const TArray<FString>& PlainNames()
	{
		static const TArray<FString> Names = {TEXT("Plain"), TEXT("Gr\u00f6\u00dfe_\u540d\u524d"), FString::ChrN(248, TEXT('N'))};
		return Names;
	}

	const TArray<FString>& RefusedNames()
	{
		static const TArray<FString> Names = {TEXT("Dot.Name"), TEXT("Quote\"d"), TEXT("Colon:x"), TEXT("Trail "), TEXT(" Lead"), TEXT("Tab\tName")};
		return Names;
	}

	/** Numbers at the float and double limits and ones six decimals lose. */
	const TArray<FString>& EdgeNumbers()
	{
		static const TArray<FString> Numbers = {TEXT("0.123456789"), TEXT("1e-07"), TEXT("-2.5e-38"), TEXT("3.4028234e38"), TEXT("1.401298464324817e-45")};
		return Numbers;
	}

	/** Names a value name keeps (a montage section's): characters an object name may not hold. */
	const TArray<FString>& ValueOnlyNames()
	{
		static const TArray<FString> Names = {TEXT("Dot.Name"), TEXT("Quote\"d"), TEXT("Colon:x")};
		return Names;
	}

	enum class ENameKind
	{
		Object,
		Value,
	};

	void AddNamingCases(std::vector<FCase>& Cases, EAsset Kind, FHandler Handler, const TCHAR* AssetKey, const TCHAR* Operation, const FString& Code, ENameKind NameKind = ENameKind::Object)
	{
		TArray<FString> Kept = PlainNames();
		if (NameKind == ENameKind::Value)
		{
			Kept.Append(ValueOnlyNames());
		}
		for (const FString& Name : Kept)
		{
			Cases.push_back({TCHAR_TO_UTF8(*FString::Printf(TEXT("%s name %s"), Operation, *Name.Left(24))), Kind, Handler,
				Batch(AssetKey, FString(Operation).Replace(TEXT("{name}"), *JsonText(Name), ESearchCase::CaseSensitive)), FString()});
		}
		for (const FString& Name : RefusedNames())
		{
			if (NameKind == ENameKind::Value && ValueOnlyNames().Contains(Name))
			{
				continue;
			}
			Cases.push_back({TCHAR_TO_UTF8(*FString::Printf(TEXT("%s name '%s'"), Operation, *Name)), Kind, Handler,
				Batch(AssetKey, FString(Operation).Replace(TEXT("{name}"), *JsonText(Name), ESearchCase::CaseSensitive)), Code});
		}
	}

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
	RoundTrip::EnsureWorld();
	for (const FCase& Case : BuildCases())
	{
		SCOPED_TRACE(Case.Label);
		const FAssetUnderTest Asset = MakeAsset(Case.Kind);
		const FString Before = RoundTrip::FileText(Asset.Package);
		EXPECT_FALSE(Before.IsEmpty());
		const FReply Reply = RoundTrip::Call(Case.Handler, Expand(Case.Body, Asset));
		if (!Case.RefusedWith.IsEmpty())
		{
			EXPECT_TRUE(RoundTrip::MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
			EXPECT_TRUE(Reply.Body.Contains(Case.RefusedWith, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.Body);
			EXPECT_TEXT_EQ(RoundTrip::FileText(Asset.Package), Before);
			continue;
		}
		if (RoundTrip::MarksFailure(Reply))
		{
			ADD_FAILURE() << TCHAR_TO_UTF8(*Reply.Body);
			continue;
		}
		// A tool that leaves its change unsaved (a material's) has it saved as the host's auto-save does.
		RoundTrip::SaveIfDirty(Asset.Package);
		const FString Saved = RoundTrip::FileText(Asset.Package);
		EXPECT_FALSE(Saved.Equals(Before, ESearchCase::CaseSensitive)) << "the tool saved nothing";
		const FReply ReadBefore = ReadBack(Case.Kind, Asset);
		FString Error;
		const FString Resaved = RoundTrip::ReloadAndResave(Asset.Package, Error);
		EXPECT_TEXT_EQ(Error, TEXT(""));
		EXPECT_TEXT_EQ(Resaved, Saved);
		const FReply ReadAfter = ReadBack(Case.Kind, Asset);
		EXPECT_FALSE(RoundTrip::MarksFailure(ReadAfter)) << TCHAR_TO_UTF8(*ReadAfter.Body);
		EXPECT_TEXT_EQ(ReadAfter.Body, ReadBefore.Body);
	}
}
