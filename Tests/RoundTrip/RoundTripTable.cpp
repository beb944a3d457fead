#include "RoundTripTable.h"

#include "Misc/PackageName.h"

#include <gtest/gtest.h>

namespace
{
	using namespace RoundTrip;

	FString Expand(const FString& Body, const FAssetUnderTest& Asset)
	{
		return Body.Replace(TEXT("{asset}"), *Asset.Path, ESearchCase::CaseSensitive).Replace(TEXT("{node}"), *Asset.Node, ESearchCase::CaseSensitive);
	}

	/** The replies of several reads as one: their texts in order, and the first failure's envelope when one failed. */
	FReply Combined(const TArray<FReply>& Replies)
	{
		FReply Out = Replies[0];
		for (int32 Index = 1; Index < Replies.Num(); ++Index)
		{
			Out.Body += TEXT("\n") + Replies[Index].Body;
			if (MarksFailure(Replies[Index]) && !MarksFailure(Out))
			{
				Out.Envelope = Replies[Index].Envelope;
			}
		}
		return Out;
	}

	/**
	 * The whole text of each graph, with every node's place, links, defaults and properties. A graph
	 * an operation removed or renamed reads as its refusal text, which a reload must give again.
	 */
	FReply ExportGraphs(const FAssetUnderTest& Asset, std::initializer_list<const TCHAR*> Graphs)
	{
		TArray<FReply> Replies;
		for (const TCHAR* Graph : Graphs)
		{
			FReply Reply = Call(&FSorvanixModule::HandleExportT3D, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"%s","strip":false})"), *Asset.Path, Graph));
			if (Reply.Status == 404 && Reply.Body.Contains(TEXT("GRAPH_NOT_FOUND"), ESearchCase::CaseSensitive))
			{
				Reply.Envelope = MakeShared<FJsonObject>();
			}
			Replies.Add(MoveTemp(Reply));
		}
		return Combined(Replies);
	}

	FReply DescribeAnimation(const FAssetUnderTest& Asset)
	{
		return Call(&FSorvanixModule::HandleManageAnimation, FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"get"}]})"), *Asset.Path));
	}
}

namespace RoundTrip
{
	FAssetUnderTest MakeAsset(EAsset Kind)
	{
		FAssetUnderTest Asset;
		switch (Kind)
		{
		case EAsset::Actor: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoActor")); break;
		case EAsset::AnimBlueprint: Asset.Package = CopySample(TEXT("/Game/Characters/ABP_Character")); break;
		case EAsset::WidgetBlueprint: Asset.Package = NewWidgetBlueprint(); break;
		case EAsset::Montage: Asset.Package = NewMontage(); break;
		case EAsset::Material: Asset.Package = NewMaterial(Asset.Node); break;
		case EAsset::ActorGraphs: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoActor")); break;
		case EAsset::BlendSpace: Asset.Package = NewBlendSpace(); break;
		case EAsset::BlendSpace1D: Asset.Package = CopySample(TEXT("/Game/Characters/BS_WalkRun")); break;
		case EAsset::AnimSequence: Asset.Package = CopySample(TEXT("/Game/Characters/AS_Run")); break;
		case EAsset::MaterialInstance: Asset.Package = NewMaterialInstance(); break;
		case EAsset::ParameterMaterial: Asset.Package = NewParameterMaterial(); break;
		case EAsset::Composite: Asset.Package = NewComposite(); break;
		}
		Asset.Path = Asset.Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Asset.Package);
		if (Kind == EAsset::WidgetBlueprint)
		{
			Asset.Node = RootWidgetName(Asset.Package);
		}
		return Asset;
	}

	FReply ReadBack(EAsset Kind, const FAssetUnderTest& Asset)
	{
		switch (Kind)
		{
		case EAsset::Actor:
			return Call(&FSorvanixModule::HandleManageBlueprint,
				FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_class_default"}]})"), *Asset.Path));
		case EAsset::AnimBlueprint:
			// The machine's own reply, and the text that shows what it leaves out (aliases' states, trigger times, new machines).
			return Combined({Call(&FSorvanixModule::HandleManageStateMachine,
								 FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"AnimGraph/Locomotion","operations":[{"action":"get"}]})"), *Asset.Path)),
				ExportGraphs(Asset, {TEXT("AnimGraph"), TEXT("AnimGraph/Locomotion"), TEXT("AnimGraph/Locomotion/Idle"), TEXT("AnimGraph/Locomotion/WalkRun")})});
		case EAsset::WidgetBlueprint:
			return Call(&FSorvanixModule::HandleDescribeWidget, FString::Printf(TEXT(R"({"widget":"%s"})"), *Asset.Path));
		case EAsset::Montage:
		case EAsset::BlendSpace:
		case EAsset::BlendSpace1D:
		case EAsset::AnimSequence:
		case EAsset::Composite:
			return DescribeAnimation(Asset);
		case EAsset::Material:
		case EAsset::ParameterMaterial:
			// The graph, and the settings and parameter defaults the graph reply leaves out.
			return Combined({Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path)),
				Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path))});
		case EAsset::ActorGraphs:
			return ExportGraphs(Asset, {TEXT("EventGraph"), TEXT("GetPrompt"), TEXT("ApplyDamage")});
		case EAsset::MaterialInstance:
			return Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path));
		}
		return FReply();
	}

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

	const TCHAR* const MachineKey = TEXT("machine");

	FString Batch(const TCHAR* AssetKey, const FString& Operations)
	{
		if (FCString::Strcmp(AssetKey, MachineKey) == 0)
		{
			return FString::Printf(TEXT(R"({"blueprint":"{asset}","state_machine":"AnimGraph/Locomotion","operations":[%s]})"), *Operations);
		}
		return FString::Printf(TEXT(R"({"%s":"{asset}","operations":[%s]})"), AssetKey, *Operations);
	}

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

	const TArray<FString>& EdgeNumbers()
	{
		static const TArray<FString> Numbers = {TEXT("0.123456789"), TEXT("1e-07"), TEXT("-2.5e-38"), TEXT("3.4028234e38"), TEXT("1.401298464324817e-45")};
		return Numbers;
	}

	const TArray<FString>& ValueOnlyNames()
	{
		static const TArray<FString> Names = {TEXT("Dot.Name"), TEXT("Quote\"d"), TEXT("Colon:x")};
		return Names;
	}

	void AddNamingCases(std::vector<FCase>& Cases, EAsset Kind, FHandler Handler, const TCHAR* AssetKey, const TCHAR* Operation, const FString& Code, ENameKind NameKind)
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

	void RunCases(const std::vector<FCase>& Cases)
	{
		EnsureWorld();
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Label);
			const FAssetUnderTest Asset = MakeAsset(Case.Kind);
			const FString Before = FileText(Asset.Package);
			EXPECT_FALSE(Before.IsEmpty());
			const FReply Reply = Call(Case.Handler, Expand(Case.Body, Asset));
			if (!Case.RefusedWith.IsEmpty())
			{
				EXPECT_TRUE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_TRUE(Reply.Body.Contains(Case.RefusedWith, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.Body);
				// What a refusal left changed in memory would reach the file with the next auto-save.
				SaveIfDirty(Asset.Package);
				EXPECT_TEXT_EQ(FileText(Asset.Package), Before);
				continue;
			}
			if (MarksFailure(Reply))
			{
				ADD_FAILURE() << TCHAR_TO_UTF8(*Reply.Body);
				continue;
			}
			// A tool that leaves its change unsaved (a material's) has it saved as the host's auto-save does.
			SaveIfDirty(Asset.Package);
			const FString Saved = FileText(Asset.Package);
			EXPECT_FALSE(Saved.Equals(Before, ESearchCase::CaseSensitive)) << "the tool saved nothing";
			const FReply ReadBefore = ReadBack(Case.Kind, Asset);
			FString Error;
			const FString Resaved = ReloadAndResave(Asset.Package, Error);
			EXPECT_TEXT_EQ(Error, TEXT(""));
			EXPECT_TEXT_EQ(Resaved, Saved);
			const FReply ReadAfter = ReadBack(Case.Kind, Asset);
			EXPECT_FALSE(MarksFailure(ReadAfter)) << TCHAR_TO_UTF8(*ReadAfter.Body);
			EXPECT_TEXT_EQ(ReadAfter.Body, ReadBefore.Body);
		}
	}
}
