/*
 * Builds the scratch editor world that the asset tests share, and offers helpers over it.
 * EnsureWorld hands StartOnce a setup step that makes a scratch root folder and points the project
 * and engine folders at it. The same step mounts /Game/ and /Engine/ on their Content folders and
 * then writes every fixture package through WritePackageFile. ProjectDir, Module and Call each run
 * EnsureWorld first, so any of them may be the first call a test makes. WritePackageFile writes a
 * small text package whose tag block carries a parent class and numbered references. PackageFile
 * turns a package name into its file path through the mounts registered in setup.
 */
#include "AssetTestWorld.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestTempDir.h"
#include "UObject/UObjectGlobals.h"

namespace AssetTest
{
	namespace
	{
		// Set inside the setup lambda to <Root>/Project; it stays empty until that lambda has run.
		FString GProjectDir;

		// Every package here goes through WritePackageFile, so the /Game/ and /Engine/ mounts must
		// already be registered. For example, BP_HeroChild references BP_Hero and names BP_Hero's
		// generated class BP_Hero_C as its parent.
		void WriteFixtureContent()
		{
			const FString Actor = TEXT("/Script/CoreUObject.Class'/Script/Engine.Actor'");
			const FString Blueprint = TEXT("/Script/Engine.Blueprint");
			// Builds the one-entry tag map {ParentClass: Text} that each Blueprint below passes as
			// its tags.
			auto Parent = [](const FString& Text) { return TMap<FString, FString>{{TEXT("ParentClass"), Text}}; };
			WritePackageFile(TEXT("/Game/Characters/BP_Hero"), Blueprint, Parent(TEXT("/Script/CoreUObject.Class'/Script/Engine.Character'")), {TEXT("/Engine/BasicShapes/Cube"), TEXT("/Script/Engine")});
			WritePackageFile(TEXT("/Game/Characters/BP_HeroChild"), Blueprint, Parent(TEXT("/Script/Engine.BlueprintGeneratedClass'/Game/Characters/BP_Hero.BP_Hero_C'")), {TEXT("/Game/Characters/BP_Hero")});
			WritePackageFile(TEXT("/Game/Characters/HeroMesh"), TEXT("/Script/Engine.StaticMesh"));
			WritePackageFile(TEXT("/Game/Characters/Enemies/BP_Enemy"), Blueprint, Parent(TEXT("/Script/CoreUObject.Class'/Script/DemoGame.MyCharacterBase_C'")), {TEXT("/Game/Characters/HeroMesh")});
			WritePackageFile(TEXT("/Game/CharactersOld/BP_OldHero"), Blueprint, Parent(Actor));
			WritePackageFile(TEXT("/Game/Characters/SK_Hero"), TEXT("/Script/Engine.Skeleton"));
			WritePackageFile(TEXT("/Game/Rig/SK_Rig"), TEXT("/Script/Engine.Skeleton"));
			WritePackageFile(TEXT("/Game/Characters/AS_Run"), TEXT("/Script/Engine.AnimSequence"), {}, {TEXT("/Game/Characters/SK_Hero")});
			WritePackageFile(TEXT("/Game/Characters/BS_Move"), TEXT("/Script/Engine.BlendSpace"), {}, {TEXT("/Game/Characters/SK_Hero"), TEXT("/Game/Characters/AS_Run")});
			WritePackageFile(TEXT("/Game/Characters/BS_Lean1D"), TEXT("/Script/Engine.BlendSpace1D"), {}, {TEXT("/Game/Characters/SK_Hero")});
			WritePackageFile(TEXT("/Game/Characters/AO_Aim"), TEXT("/Script/Engine.AimOffsetBlendSpace"), {}, {TEXT("/Game/Characters/SK_Hero")});
			WritePackageFile(TEXT("/Game/Characters/ABP_Hero"), TEXT("/Script/Engine.AnimBlueprint"), Parent(TEXT("/Script/CoreUObject.Class'/Script/Engine.AnimInstance'")), {TEXT("/Game/Characters/SK_Hero"), TEXT("/Game/Characters/BS_Move")});
			// Four textures, written in this order, whose names differ only in their digits and
			// letter case.
			for (const TCHAR* Name : {TEXT("T_Rock_10"), TEXT("T_Rock_2"), TEXT("T_Rock_1"), TEXT("t_moss")})
			{
				WritePackageFile(FString(TEXT("/Game/Textures/")) + Name, TEXT("/Script/Engine.Texture2D"));
			}
			WritePackageFile(TEXT("/Game/Maps/L_Main"), TEXT("/Script/Engine.World"), {}, {TEXT("/Game/Characters/BP_Hero"), TEXT("/Game/Textures/T_Rock_1")});
			WritePackageFile(TEXT("/Game/Data/DT_Items"), TEXT("/Script/Engine.DataTable"));
			WritePackageFile(TEXT("/Game/Audio/SW_Step"), TEXT("/Script/Engine.SoundWave"));
			// Cyc_A and Cyc_B reference each other, so the two packages form a cycle.
			WritePackageFile(TEXT("/Game/Cycle/Cyc_A"), Blueprint, Parent(Actor), {TEXT("/Game/Cycle/Cyc_B")});
			WritePackageFile(TEXT("/Game/Cycle/Cyc_B"), Blueprint, Parent(Actor), {TEXT("/Game/Cycle/Cyc_A")});
			// Link_01 through Link_12: each one references the next (Link_11 names Link_12), and
			// Link_12 gets an empty reference list, so the chain ends there. %02d pads the index
			// to two digits.
			for (int32 Index = 1; Index <= 12; ++Index)
			{
				const FString Next = Index < 12 ? FString::Printf(TEXT("/Game/Chain/Link_%02d"), Index + 1) : FString();
				WritePackageFile(FString::Printf(TEXT("/Game/Chain/Link_%02d"), Index), TEXT("/Script/Engine.DataTable"), {}, Next.IsEmpty() ? TArray<FString>() : TArray<FString>{Next});
			}
			// The only /Engine/ package; the /Engine/ mount places its file under
			// Root/Engine/Content.
			WritePackageFile(TEXT("/Engine/BasicShapes/Cube"), TEXT("/Script/Engine.StaticMesh"));
		}
	}

	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]
			{
				// A function-local static, so the folder object outlives the lambda and lasts for
				// the rest of the process.
				static FSorvanScopedTempDir Root("asset-tests");
				check(Root.IsValid());
				GProjectDir = Root.Path / TEXT("Project");
				IFileManager::Get().MakeDirectory(*(GProjectDir / TEXT("Content")), true);
				IFileManager::Get().MakeDirectory(*(Root.Path / TEXT("Engine/Content")), true);
				FPaths::SetProjectFilePath(GProjectDir / TEXT("Project.uproject"));
				FPaths::SetEngineDir(Root.Path / TEXT("Engine/"));
				// These mounts must be registered before WriteFixtureContent, because PackageFile
				// maps each package name to its file through them.
				FPackageName::RegisterMountPoint(TEXT("/Game/"), GProjectDir / TEXT("Content"));
				FPackageName::RegisterMountPoint(TEXT("/Engine/"), Root.Path / TEXT("Engine/Content"));
				WriteFixtureContent();
			});
	}

	const FString& ProjectDir()
	{
		EnsureWorld();
		return GProjectDir;
	}

	FSorvanixModule& Module()
	{
		// Constructed on the first call, before EnsureWorld runs.
		static FSorvanixModule Instance;
		EnsureWorld();
		return Instance;
	}

	SorvanTestHandlers::FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		return SorvanTestHandlers::Call(Module(), Handler, BodyJson);
	}

	FString PackageFile(const FString& PackageName)
	{
		// Goes through the mounts: for example, /Game/Maps/L_Main becomes
		// <Root>/Project/Content/Maps/L_Main with the asset package extension.
		return FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	}

	void WritePackageFile(const FString& PackageName, const FString& ClassPath, const TMap<FString, FString>& Tags, const TArray<FString>& References)
	{
		// The last path segment, e.g. HeroMesh for /Game/Characters/HeroMesh.
		const FString AssetName = FPackageName::GetLongPackageAssetName(PackageName);
		FString Text = FString::Printf(TEXT("Begin Package Name=\"%s\"\n"), *PackageName);
		// The tag block is written only when there is at least one tag or reference. HeroMesh, for
		// example, gets just the Begin Package line, one Begin Object
		// Class=/Script/Engine.StaticMesh Name="HeroMesh" line and the End lines.
		if (Tags.Num() > 0 || References.Num() > 0)
		{
			Text += FString::Printf(TEXT("Begin AssetRegistryTags Name=\"%s\"\n"), *AssetName);
			for (const TPair<FString, FString>& Tag : Tags)
			{
				Text += FString::Printf(TEXT("   %s=\"%s\"\n"), *Tag.Key, *Tag.Value);
			}
			for (int32 Index = 0; Index < References.Num(); ++Index)
			{
				// References become FixtureReference0, FixtureReference1 and so on, in the order
				// they are given.
				Text += FString::Printf(TEXT("   FixtureReference%d=\"%s\"\n"), Index, *References[Index]);
			}
			Text += TEXT("End AssetRegistryTags\n");
		}
		Text += FString::Printf(TEXT("Begin Object Class=%s Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\nEnd Object\nEnd Package\n"), *ClassPath, *AssetName);
		// A failed save halts the process here instead of leaving a fixture out.
		check(FFileHelper::SaveStringToFile(Text, *PackageFile(PackageName)));
	}

	UClass* FindClass(const TCHAR* Path)
	{
		// Looks the class up by its full path with no outer; gives null when no such class exists.
		return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, Path);
	}

	TArray<FString> FieldOfEach(const TSharedPtr<FJsonObject>& Data, const TCHAR* ArrayKey, const TCHAR* Key)
	{
		TArray<FString> Values;
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		// Data that is unset, or that has no array member named ArrayKey, gives an empty result.
		if (Data.IsValid() && Data->TryGetArrayField(ArrayKey, Items) && Items)
		{
			for (const TSharedPtr<FJsonValue>& Item : *Items)
			{
				// An item with no string Key still adds an empty string, so the indexes line up
				// with the array; the struct-field test relies on this for refused fields.
				FString Value;
				Item->AsObject()->TryGetStringField(Key, Value);
				Values.Add(Value);
			}
		}
		return Values;
	}
}
