/*
 * Supports the round-trip table. It sets up the editor world once and sends tool requests the way
 * a route does, first through the control-character name check and then to the handler. It builds
 * saved starting assets, each under "/Game/RoundTrip" with a per-process number in its name, and
 * reads package files as text or bytes. ReloadAndResave unloads a package, loads it from its file
 * and saves it to a scratch file to show what survived. MarksFailure searches a reply's JSON at
 * every depth for a failure mark.
 */
#include "RoundTripWorld.h"

#include "Animation/AnimComposite.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace.h"
#include "Animation/Skeleton.h"
#include "AssetToolsModule.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HttpServerRequest.h"
#include "IAssetTools.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"
#include "SorvanTestTempDir.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "Blueprint/WidgetTree.h"
#include "WidgetBlueprint.h"

namespace
{
	int32 NextNumber()
	{
		// Starts at 1 and only grows within a process, so names such as "AM_RT1" and "AM_RT2"
		// never collide between cases.
		static int32 Counter = 0;
		return ++Counter;
	}

	bool MarksFailureAt(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid())
		{
			return false;
		}
		// Arrays fail when any element fails, so failures inside per-operation result lists are
		// found.
		if (Value->Type == EJson::Array)
		{
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
			{
				if (MarksFailureAt(Element))
				{
					return true;
				}
			}
			return false;
		}
		if (Value->Type != EJson::Object)
		{
			return false;
		}
		const TSharedPtr<FJsonObject> Object = Value->AsObject();
		bool bSuccess = true;
		// A "success" field that is not a bool is not read as a failure; only an explicit false
		// counts. The search then goes into every field, so
		// {"data":{"results":[{"success":false}]}} counts as a failure.
		if (Object->TryGetBoolField(TEXT("success"), bSuccess) && !bSuccess)
		{
			return true;
		}
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Object->Values)
		{
			if (MarksFailureAt(Field.Value))
			{
				return true;
			}
		}
		return false;
	}

	UObject* NewSavedAsset(const FString& PackageName, UClass* Class)
	{
		UObject* Asset = SorvanTestContent::MakeAssetInPackage(PackageName, Class);
		check(SorvanTestContent::SaveAssetPackage(Asset));
		return Asset;
	}
}

namespace RoundTrip
{
	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]()
			{
				// The mount happens inside StartOnce's callback, so "/Game/" is set to the scratch
				// copy of the sample content before any asset is made or loaded.
				SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-roundtrip");
			});
	}

	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		// A single module instance serves every call in the process.
		static FSorvanixModule Module;
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*BodyJson);
		// The request body holds the JSON as UTF-8 bytes without a terminating NUL, as the route
		// receives it.
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		FReply Refused;
		bool bRefused = false;
		bRefused = FSorvanixModule::RefuseNamesWithControlCharacters(Request,
			[&Refused](TUniquePtr<FHttpServerResponse>&& Response)
			{
				// The callback records status and body from the check's response. Answers counts
				// how many responses were sent.
				++Refused.Answers;
				Refused.Status = int32(Response->Code);
				const FUTF8ToTCHAR Text(reinterpret_cast<const ANSICHAR*>(Response->Body.GetData()), Response->Body.Num());
				Refused.Body = FString(Text.Length(), Text.Get());
			});
		if (bRefused)
		{
			// A refusal gets its envelope from its own JSON body, so MarksFailure and the code
			// checks work the same as for handler replies.
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Refused.Body), Refused.Envelope);
			return Refused;
		}
		// When the check let the request through, the handler gets the original JSON text rather
		// than the byte buffer.
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	FString CopySample(const TCHAR* SamplePackage)
	{
		EnsureWorld();
		UObject* Original = StaticLoadObject(UObject::StaticClass(), nullptr,
			*FString::Printf(TEXT("%s.%s"), SamplePackage, *FPackageName::GetLongPackageAssetName(SamplePackage)));
		check(Original);
		// For example, "/Game/Blueprints/BP_DemoActor" gives a copy named "BP_DemoActor_RT4".
		const FString Name = FString::Printf(TEXT("%s_RT%d"), *FPackageName::GetLongPackageAssetName(SamplePackage), NextNumber());
		UObject* Copy = FAssetToolsModule::GetModule().Get().DuplicateAsset(Name, TEXT("/Game/RoundTrip"), Original);
		check(Copy);
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Copy))
		{
			// The copy's nodes name its own class, as after any structural edit.
			FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
		}
		check(SorvanTestContent::SaveAssetPackage(Copy));
		// Empties the editor's undo history after the setup save.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Copy->GetPackage()->GetName();
	}

	FString NewWidgetBlueprint()
	{
		const FString Name = FString::Printf(TEXT("WBP_RT%d"), NextNumber());
		const FReply Reply = Call(&FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"WidgetBlueprint","name":"%s","path":"/Game/RoundTrip","root_widget":"CanvasPanel"})"), *Name));
		// A non-200 creation stops the run, because every widget case depends on this asset.
		check(Reply.Status == 200);
		const FString PackageName = TEXT("/Game/RoundTrip/") + Name;
		UWidgetBlueprint* Blueprint = SorvanixUtils::FindWidgetBlueprint(PackageName);
		check(Blueprint && SorvanTestContent::SaveAssetPackage(Blueprint));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString RootWidgetName(const FString& PackageName)
	{
		const UWidgetBlueprint* Blueprint = SorvanixUtils::FindWidgetBlueprint(PackageName);
		// Returns an empty string when the Blueprint, its tree or its root is missing, so {node}
		// then expands to nothing.
		return Blueprint && Blueprint->WidgetTree && Blueprint->WidgetTree->RootWidget ? Blueprint->WidgetTree->RootWidget->GetName() : FString();
	}

	FString NewMontage()
	{
		EnsureWorld();
		const FString PackageName = FString::Printf(TEXT("/Game/RoundTrip/AM_RT%d"), NextNumber());
		UAnimMontage* Montage = Cast<UAnimMontage>(SorvanTestContent::MakeAssetInPackage(PackageName, UAnimMontage::StaticClass()));
		Montage->SetSkeleton(LoadObject<USkeleton>(nullptr, TEXT("/Game/Characters/SK_Mannequin.SK_Mannequin")));
		check(SorvanTestContent::SaveAssetPackage(Montage));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString NewMaterial(FString& OutNode)
	{
		EnsureWorld();
		const FString PackageName = FString::Printf(TEXT("/Game/RoundTrip/M_RT%d"), NextNumber());
		UMaterial* Material = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(PackageName, UMaterial::StaticClass()));
		UMaterialExpressionScalarParameter* Scalar = Cast<UMaterialExpressionScalarParameter>(
			UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionScalarParameter::StaticClass(), 0, 0));
		Scalar->ParameterName = TEXT("Rough");
		OutNode = Scalar->GetName();
		check(SorvanTestContent::SaveAssetPackage(Material));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString NewComposite()
	{
		EnsureWorld();
		const FString PackageName = FString::Printf(TEXT("/Game/RoundTrip/AC_RT%d"), NextNumber());
		UAnimComposite* Composite = Cast<UAnimComposite>(SorvanTestContent::MakeAssetInPackage(PackageName, UAnimComposite::StaticClass()));
		Composite->SetSkeleton(LoadObject<USkeleton>(nullptr, TEXT("/Game/Characters/SK_Mannequin.SK_Mannequin")));
		check(SorvanTestContent::SaveAssetPackage(Composite));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString NewBlendSpace()
	{
		EnsureWorld();
		const FString PackageName = FString::Printf(TEXT("/Game/RoundTrip/BS_RT%d"), NextNumber());
		UBlendSpace* BlendSpace = Cast<UBlendSpace>(SorvanTestContent::MakeAssetInPackage(PackageName, UBlendSpace::StaticClass()));
		BlendSpace->SetSkeleton(LoadObject<USkeleton>(nullptr, TEXT("/Game/Characters/SK_Mannequin.SK_Mannequin")));
		// Axis 0 becomes Speed with a max of 600, and axis 1 becomes Direction over -180..180.
		BlendSpace->BlendParameters[0].DisplayName = TEXT("Speed");
		BlendSpace->BlendParameters[0].Max = 600.0f;
		BlendSpace->BlendParameters[1].DisplayName = TEXT("Direction");
		BlendSpace->BlendParameters[1].Min = -180.0f;
		BlendSpace->BlendParameters[1].Max = 180.0f;
		// This is the first sample, so AddSample must return index 0; any other result stops the
		// run.
		check(BlendSpace->AddSample(LoadObject<UAnimSequence>(nullptr, TEXT("/Game/Characters/AS_Idle.AS_Idle")), FVector(0.0, 0.0, 0.0)) == 0);
		check(SorvanTestContent::SaveAssetPackage(BlendSpace));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString NewParameterMaterial()
	{
		EnsureWorld();
		const FString PackageName = FString::Printf(TEXT("/Game/RoundTrip/M_RTP%d"), NextNumber());
		UMaterial* Material = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(PackageName, UMaterial::StaticClass()));
		const auto Add = [Material](UClass* Class, const TCHAR* Name, int32 Y)
		{
			UMaterialExpression* Expression = UMaterialEditingLibrary::CreateMaterialExpression(Material, Class, 0, Y);
			// Renaming gives the nodes fixed names, so cases can address them by name instead of
			// generated ones.
			Expression->Rename(Name);
			return Expression;
		};
		UMaterialExpression* Rough = Add(UMaterialExpressionScalarParameter::StaticClass(), TEXT("RoughNode"), 0);
		Cast<UMaterialExpressionScalarParameter>(Rough)->ParameterName = TEXT("Rough");
		UMaterialExpression* Tint = Add(UMaterialExpressionVectorParameter::StaticClass(), TEXT("TintNode"), 200);
		Cast<UMaterialExpressionVectorParameter>(Tint)->ParameterName = TEXT("Tint");
		Cast<UMaterialExpressionTextureSampleParameter2D>(Add(UMaterialExpressionTextureSampleParameter2D::StaticClass(), TEXT("AlbedoNode"), 400))->ParameterName = TEXT("Albedo");
		Cast<UMaterialExpressionStaticSwitchParameter>(Add(UMaterialExpressionStaticSwitchParameter::StaticClass(), TEXT("DetailNode"), 600))->ParameterName = TEXT("UseDetail");
		UMaterialExpression* Multiply = Add(UMaterialExpressionMultiply::StaticClass(), TEXT("MultiplyNode"), 800);
		// Each connection must succeed, so the saved graph always has Roughness, the Tint×Multiply
		// link and Base Color wired.
		check(UMaterialEditingLibrary::ConnectMaterialProperty(Rough, FString(), MP_Roughness));
		check(UMaterialEditingLibrary::ConnectMaterialExpressions(Tint, FString(), Multiply, TEXT("A")));
		check(UMaterialEditingLibrary::ConnectMaterialProperty(Multiply, FString(), MP_BaseColor));
		check(SorvanTestContent::SaveAssetPackage(Material));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString NewMaterialInstance()
	{
		const FString Parent = NewParameterMaterial();
		const FString Name = FString::Printf(TEXT("MI_RT%d"), NextNumber());
		const FReply Reply = Call(&FSorvanixModule::HandleCreateMaterialInstance,
			FString::Printf(TEXT(R"({"name":"%s","path":"/Game/RoundTrip","parent":"%s.%s"})"), *Name, *Parent, *FPackageName::GetLongPackageAssetName(Parent)));
		check(Reply.Status == 200);
		const FString PackageName = TEXT("/Game/RoundTrip/") + Name;
		UPackage* Package = FindPackage(nullptr, *PackageName);
		// The instance made by the tool is found by package name and saved, so the file exists
		// before any case reads it.
		check(Package && SorvanTestContent::SaveAssetPackage(Package->FindAssetInPackage()));
		GEditor->ResetTransaction(FText::GetEmpty());
		return PackageName;
	}

	FString PackageFile(const FString& PackageName)
	{
		return FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	}

	FString FileText(const FString& PackageName)
	{
		FString Text;
		// A missing or unreadable file leaves Text empty.
		FFileHelper::LoadFileToString(Text, *PackageFile(PackageName));
		return Text;
	}

	TArray<uint8> FileBytes(const FString& PackageName)
	{
		TArray<uint8> Bytes;
		FFileHelper::LoadFileToArray(Bytes, *PackageFile(PackageName));
		return Bytes;
	}

	TArray<uint8> Utf8Bytes(const FString& Text)
	{
		TArray<uint8> Bytes;
		TArray<FString> Parts;
		// Empty parts are kept, so NULs at the start, at the end or next to each other still each
		// become a 0 byte. For example, "a<NUL>b" gives 'a', 0, 'b'.
		Text.ParseIntoArray(Parts, TEXT("<NUL>"), false);
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			if (Index > 0)
			{
				Bytes.Add(0);
			}
			const FTCHARToUTF8 Utf8(*Parts[Index]);
			Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		}
		return Bytes;
	}

	void SaveIfDirty(const FString& PackageName)
	{
		UPackage* Package = FindPackage(nullptr, *PackageName);
		// Does nothing for a package that is not in memory or has no unsaved changes.
		if (Package && Package->IsDirty())
		{
			check(SorvanTestContent::SaveAssetPackage(Package->FindAssetInPackage()));
		}
	}

	bool IsLoaded(const FString& PackageName)
	{
		return FindPackage(nullptr, *PackageName) != nullptr;
	}

	FString ReloadAndResave(const FString& PackageName, FString& OutError)
	{
		const FString File = PackageFile(PackageName);
		TArray<uint8> Before;
		// The file's bytes are taken before unloading, so a change made by loading can be detected
		// afterwards.
		FFileHelper::LoadFileToArray(Before, *File);
		if (UPackage* Loaded = FindPackage(nullptr, *PackageName))
		{
			UnloadPackage(Loaded);
		}
		// Collecting garbage after the unload makes LoadPackage read the file rather than find the
		// old objects.
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		UPackage* Package = LoadPackage(nullptr, *PackageName, LOAD_None);
		if (Package == nullptr)
		{
			OutError = TEXT("the package did not load");
			return FString();
		}
		UObject* Asset = Package->FindAssetInPackage();
		const FString Scratch = SorvanTestTempDir::ProgramScratch() + TEXT("/Resaved.uasset");
		FSavePackageArgs Args;
		// KeepDirty keeps the save from marking the package clean. The save goes to the scratch
		// path, never to the package's own file.
		Args.SaveFlags = SAVE_KeepDirty;
		if (!UPackage::SavePackage(Package, Asset, *Scratch, Args))
		{
			OutError = TEXT("the reloaded package did not save");
			return FString();
		}
		// The scratch save moved the package's file: it belongs to its own file again.
		Package->SetLoadedPath(FPaths::ConvertRelativePathToFull(File));
		FString Text;
		FFileHelper::LoadFileToString(Text, *Scratch);
		// The scratch file is read into Text first and then deleted, so later calls start without
		// it.
		IFileManager::Get().Delete(*Scratch);
		TArray<uint8> After;
		FFileHelper::LoadFileToArray(After, *File);
		// The text is still returned when this check fails; only OutError reports the change.
		if (After != Before)
		{
			OutError = TEXT("loading changed the file");
		}
		return Text;
	}

	bool MarksFailure(const FReply& Reply)
	{
		// A reply with no envelope, such as a body that was not a JSON object, counts as a
		// failure.
		return !Reply.Envelope.IsValid() || MarksFailureAt(MakeShared<FJsonValueObject>(Reply.Envelope));
	}
}
