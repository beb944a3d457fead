#include "ReadingTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HttpServerResponse.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/GameThread.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace ReadingTest
{
	void EnsureWorld()
	{
		static bool bDone = false;
		FGameThread::SetCurrentThreadAsGameThread();
		if (bDone)
		{
			return;
		}
		bDone = true;
		UPackage::StaticClass();
		InitCoreUObject();
		SorvanTestContent::MountSourceContent(FString(SORVAN_SOURCE_DIR));
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
	}

	TSharedPtr<FJsonObject> FReply::Data() const
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		return Envelope.IsValid() && Envelope->TryGetObjectField(TEXT("data"), Found) && Found ? *Found : nullptr;
	}

	FString FReply::ErrorCode() const
	{
		const TSharedPtr<FJsonObject>* Error = nullptr;
		FString Code;
		if (Envelope.IsValid() && Envelope->TryGetObjectField(TEXT("error"), Error) && Error)
		{
			(*Error)->TryGetStringField(TEXT("error_code"), Code);
		}
		return Code;
	}

	FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*BodyJson);
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		FReply Reply;
		int32 Answers = 0;
		(Module.*Handler)(Request,
			[&](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Answers;
				Reply.Status = int32(Response->Code);
				const FUTF8ToTCHAR Text(reinterpret_cast<const ANSICHAR*>(Response->Body.GetData()), Response->Body.Num());
				Reply.Body = FString(Text.Length(), Text.Get());
			});
		// Every handler answers exactly once before it returns.
		check(Answers == 1);
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Reply.Body), Reply.Envelope);
		return Reply;
	}

	FString ReadGolden(const FString& Name)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *(FString(SORVAN_TEST_DIR) / TEXT("Golden") / (Name + TEXT(".txt"))));
		return Text;
	}

	UBlueprint* MakeActorBlueprint(const FString& PackageName)
	{
		EnsureWorld();
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(*PackageName);
		check(Actor && Package);
		return FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), BPTYPE_Normal);
	}

	UAnimBlueprint* MakeAnimBlueprint(const FString& Name)
	{
		EnsureWorld();
		UPackage* Package = CreatePackage(*(TEXT("/Game/ReadingTests/") + Name));
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*Name), nullptr);
		FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		return Blueprint;
	}

}
