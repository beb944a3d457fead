// A rename that many packages follow and the save that writes them run as jobs of slices between
// ticks. These tests pump the game thread's queue themselves, a slice per pump, with the smallest
// slices (one package each), and look at what the job and other requests see between them.

#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "AssetTestWorld.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixServer.h"
#include "Shell/SorvanixServerAuth.h"
#include "Shell/SorvanixWorkQueue.h"
#include "SorvanTestContent.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
	constexpr int32 Referrers = 6;

	FString SkeletonOf(const FString& Folder) { return Folder + TEXT("/SK_Job"); }
	FString ReferrerOf(const FString& Folder, int32 Index) { return FString::Printf(TEXT("%s/Anims/AS_Job_%d"), *Folder, Index); }

	FString FileText(const FString& PackageName)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *AssetTest::PackageFile(PackageName));
		return Text;
	}

	/** A skeleton in Folder that Count animations refer to, all saved, the animations only on disk. */
	void MakeReferencedSkeleton(const FString& Folder, int32 Count = Referrers)
	{
		AssetTest::EnsureWorld();
		USkeleton* Skeleton = (USkeleton*)SorvanTestContent::MakeAssetInPackage(SkeletonOf(Folder), USkeleton::StaticClass());
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Skeleton));
		for (int32 Index = 0; Index < Count; ++Index)
		{
			UAnimSequence* Sequence = (UAnimSequence*)SorvanTestContent::MakeAssetInPackage(ReferrerOf(Folder, Index), UAnimSequence::StaticClass());
			Sequence->SetSkeleton(Skeleton);
			ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Sequence));
			UnloadPackage(Sequence->GetPackage());
		}
	}

	/** A handler call whose answer is kept when it comes (the route's callback outlives the call). */
	struct FPendingAnswer
	{
		TSharedRef<SorvanTestHandlers::FAnswer> Answer = MakeShared<SorvanTestHandlers::FAnswer>();

		FHttpResultCallback Callback() const
		{
			return [Kept = Answer](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Kept->Answers;
				Kept->Response = MoveTemp(Response);
			};
		}
		/** Whether the route has answered: a reply it gave is scrubbed off the game thread, and waited for here. */
		bool IsAnswered() const
		{
			while (SorvanixServer::NumRepliesScrubbingForTesting() > 0)
			{
				FPlatformProcess::SleepNoStats(0.001f);
			}
			return Answer->Answers > 0;
		}
		SorvanTestHandlers::FReply Read() const
		{
			IsAnswered();
			return SorvanTestHandlers::ReadAnswer(*Answer);
		}
	};

	/** Calls the handler through its route, as the listener does, with the request token. */
	FPendingAnswer CallRoute(FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		static const bool bTokenMade = []()
		{
			// From the environment, so no token file is written into the user's folder.
			::setenv("SORVANIX_SERVER_TOKEN", "manage-asset-job-tests", 0);
			SorvanixServerAuth::Initialize();
			return true;
		}();
		(void)bTokenMade;
		FPendingAnswer Pending;
		FHttpServerRequest Request = SorvanTestHandlers::MakeRequest(Body);
		Request.Headers.Add(TEXT("X-Sorvan-Token"), {SorvanixServerAuth::GetToken()});
		MakeGuardedRoute(&AssetTest::Module(), Handler).Execute(Request, Pending.Callback());
		return Pending;
	}

	/** Pumps one slice at a time until Pending is answered; the number of pumps. */
	int32 PumpUntilAnswered(const FPendingAnswer& Pending)
	{
		int32 Pumps = 0;
		while (!Pending.IsAnswered())
		{
			if (FGameThread::ProcessPending() == 0)
			{
				FGameThread::WaitForWork(0.01);
			}
			++Pumps;
		}
		return Pumps;
	}

	class ManageAssetJobs : public testing::Test
	{
	protected:
		void SetUp() override
		{
			AssetTest::EnsureWorld();
			SorvanixWorkQueue::SetSliceSeconds(0.0);
		}
		void TearDown() override
		{
			SorvanixWorkQueue::RunToCompletion();
			SorvanixWorkQueue::SetSliceSeconds(0.05);
		}
	};

	TEST_F(ManageAssetJobs, ARenameAndSaveInSlicesAnswerAndWriteAsOneGoesInASingleSlice)
	{
		struct FRun
		{
			const TCHAR* Folder;
			double SliceSeconds;
			FString Renamed;
			FString Saved;
			TArray<FString> Files;
			int32 RenamePumps = 0;
		} Runs[] = {{TEXT("/Game/JobsSliced"), 0.0}, {TEXT("/Game/JobsWhole"), 1000.0}};
		for (FRun& Run : Runs)
		{
			MakeReferencedSkeleton(Run.Folder);
			SorvanixWorkQueue::SetSliceSeconds(Run.SliceSeconds);
			// The replies and files, with the folder named alike, are compared between the runs.
			const FString Leaf = FPaths::GetCleanFilename(Run.Folder);
			const auto Same = [&Leaf](const FString& Text) { return Text.Replace(*Leaf, TEXT("Jobs"), ESearchCase::CaseSensitive); };
			FPendingAnswer Renamed = CallRoute(&FSorvanixModule::HandleManageAsset,
				FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s","new_name":"SK_JobRenamed"})"), *SkeletonOf(Run.Folder)));
			Run.RenamePumps = PumpUntilAnswered(Renamed);
			Run.Renamed = Same(Renamed.Read().Body);
			FPendingAnswer Saved = CallRoute(&FSorvanixModule::HandleManageAsset,
				FString::Printf(TEXT(R"({"action":"save","asset_path":"%s/SK_JobRenamed"})"), Run.Folder));
			PumpUntilAnswered(Saved);
			Run.Saved = Same(Saved.Read().Body);
			for (int32 Index = 0; Index < Referrers; ++Index)
			{
				Run.Files.Add(Same(FileText(ReferrerOf(Run.Folder, Index))));
			}
			Run.Files.Add(Same(FileText(SkeletonOf(Run.Folder))));
		}
		// One referrer loaded per slice, then the rename: the job really was cut.
		EXPECT_GE(Runs[0].RenamePumps, Referrers + 1);
		EXPECT_LT(Runs[1].RenamePumps, Referrers);
		EXPECT_TEXT_CONTAINS(Runs[0].Saved, TEXT("\"also_saved\""));
		EXPECT_TEXT_CONTAINS(Runs[0].Files[0], TEXT("/Game/Jobs/SK_JobRenamed.SK_JobRenamed"));
		EXPECT_TEXT_EQ(Runs[0].Renamed, Runs[1].Renamed);
		EXPECT_TEXT_EQ(Runs[0].Saved, Runs[1].Saved);
		EXPECT_TEXT_EQ(Runs[0].Files, Runs[1].Files);
	}

	TSharedPtr<FJsonObject> ManageBody(const TCHAR* Action, const FString& AssetPath)
	{
		const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("action"), Action);
		Body->SetStringField(TEXT("asset_path"), AssetPath);
		return Body;
	}

	TEST_F(ManageAssetJobs, RequestsDuringAJobWaitTheirTurnAndSeeItFinishedWhileStatusAnswersAtOnce)
	{
		const FString Folder = TEXT("/Game/JobsWait");
		MakeReferencedSkeleton(Folder);
		USkeleton* Spare = (USkeleton*)SorvanTestContent::MakeAssetInPackage(Folder + TEXT("/SK_Spare"), USkeleton::StaticClass());
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Spare));
		FPendingAnswer Renamed = CallRoute(&FSorvanixModule::HandleManageAsset,
			FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s","new_name":"SK_Waited"})"), *SkeletonOf(Folder)));
		FGameThread::ProcessPending();
		ASSERT_TRUE(SorvanixWorkQueue::IsBusy());

		const FPendingAnswer Status = CallRoute(&FSorvanixModule::HandleStatus, TEXT("{}"));
		EXPECT_TRUE(Status.IsAnswered());
		const FPendingAnswer References = CallRoute(&FSorvanixModule::HandleGetReferences, FString::Printf(TEXT(R"({"asset_path":"%s/SK_Waited.SK_Waited"})"), *Folder));
		EXPECT_FALSE(References.IsAnswered()) << TCHAR_TO_UTF8(*References.Read().Body);
		// Called past the routes, the tool still waits for the job rather than start beside it.
		FPendingAnswer Direct;
		AssetTest::Module().HandleManageAsset(SorvanTestHandlers::MakeRequest(FString::Printf(TEXT(R"({"action":"duplicate","asset_path":"%s/SK_Waited","new_name":"SK_Copy"})"), *Folder)),
			Direct.Callback());
		EXPECT_FALSE(Direct.IsAnswered());

		// Taken here: the test world makes the thread that asks for it the game thread.
		FSorvanixModule& Module = AssetTest::Module();
		// An agent's call from its own thread that is stopped before its turn comes is withdrawn and never runs.
		std::atomic<bool> bStopNow{true};
		bool bDeleteRan = true;
		std::thread([&]() { Module.ExecuteHandlerDirect(&FSorvanixModule::HandleManageAsset, ManageBody(TEXT("delete"), Folder + TEXT("/SK_Spare")), bStopNow, bDeleteRan); }).join();
		EXPECT_FALSE(bDeleteRan);

		// One that is not stopped waits its turn, behind the request that came before it.
		std::atomic<bool> bNeverStop{false};
		std::atomic<bool> bSaveDone{false};
		bool bSaveRan = false;
		FString Saved;
		std::thread Agent([&]()
			{
				Saved = Module.ExecuteHandlerDirect(&FSorvanixModule::HandleManageAsset, ManageBody(TEXT("save"), Folder + TEXT("/SK_Waited")), bNeverStop, bSaveRan);
				bSaveDone = true;
			});
		PumpUntilAnswered(Renamed);
		EXPECT_EQ(Renamed.Read().Status, 200);
		PumpUntilAnswered(References);
		while (!bSaveDone)
		{
			FGameThread::ProcessPending();
			FGameThread::WaitForWork(0.01);
		}
		Agent.join();

		PumpUntilAnswered(Direct);
		EXPECT_EQ(Direct.Read().Status, 200) << TCHAR_TO_UTF8(*Direct.Read().Body);
		EXPECT_EQ(References.Read().Status, 200);
		EXPECT_EQ(AssetTest::FieldOfEach(References.Read().Data(), TEXT("referencers"), TEXT("path")).Num(), Referrers);
		EXPECT_TRUE(bSaveRan);
		EXPECT_FALSE(FSorvanixModule::IsToolResultError(Saved)) << TCHAR_TO_UTF8(*Saved);
		for (int32 Index = 0; Index < Referrers; ++Index)
		{
			EXPECT_TEXT_CONTAINS(Saved, ReferrerOf(Folder, Index));
			EXPECT_TEXT_CONTAINS(FileText(ReferrerOf(Folder, Index)), Folder + TEXT("/SK_Waited.SK_Waited"));
		}
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(Folder + TEXT("/SK_Spare"))));
	}

	TEST_F(ManageAssetJobs, ASaveStoppedHalfWayLeavesEveryFileOldAndItsFinishWritesThemAllNew)
	{
		const FString Folder = TEXT("/Game/JobsStop");
		MakeReferencedSkeleton(Folder);
		ASSERT_EQ(AssetTest::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s","new_name":"SK_Stopped"})"), *SkeletonOf(Folder))).Status, 200);
		TArray<FString> Before;
		for (int32 Index = 0; Index < Referrers; ++Index)
		{
			Before.Add(FileText(ReferrerOf(Folder, Index)));
		}
		FPendingAnswer Saved = CallRoute(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"save","asset_path":"%s/SK_Stopped"})"), *Folder));
		for (int32 Pump = 0; Pump < Referrers / 2; ++Pump)
		{
			FGameThread::ProcessPending();
		}
		// Half the referrers are written beside their files, none in place: a kill now loses the save, no file.
		ASSERT_FALSE(Saved.IsAnswered());
		for (int32 Index = 0; Index < Referrers; ++Index)
		{
			EXPECT_TEXT_EQ(FileText(ReferrerOf(Folder, Index)), Before[Index]);
		}
		// What the module's shut-down does with a job half-way: it runs to its end.
		SorvanixWorkQueue::RunToCompletion();
		ASSERT_TRUE(Saved.IsAnswered());
		EXPECT_EQ(Saved.Read().Status, 200) << TCHAR_TO_UTF8(*Saved.Read().Body);
		for (int32 Index = 0; Index < Referrers; ++Index)
		{
			EXPECT_TEXT_CONTAINS(FileText(ReferrerOf(Folder, Index)), Folder + TEXT("/SK_Stopped.SK_Stopped"));
		}
		TArray<FString> Left;
		IFileManager::Get().FindFiles(Left, *(FPaths::GetPath(AssetTest::PackageFile(ReferrerOf(Folder, 0))) / TEXT("*")), true, false);
		EXPECT_EQ(Left.Num(), Referrers) << TCHAR_TO_UTF8(*FString::Join(Left, TEXT(", ")));
	}

	// A refusal is decided from the registry: the referrers on disk stay unloaded, and the reply names
	// the first of them and how many more there are, not thousands of names.
	TEST_F(ManageAssetJobs, ADeleteRefusedForItsReferrersLoadsNoneOfThemAndNamesAFew)
	{
		const FString Folder = TEXT("/Game/JobsRefused");
		constexpr int32 Many = 53;
		MakeReferencedSkeleton(Folder, Many);
		const SorvanTestHandlers::FReply Refused = AssetTest::Call(&FSorvanixModule::HandleManageAsset,
			FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s"})"), *SkeletonOf(Folder)));
		ASSERT_EQ(Refused.Status, 409) << TCHAR_TO_UTF8(*Refused.Body);
		int32 Loaded = 0;
		for (int32 Index = 0; Index < Many; ++Index)
		{
			Loaded += FindPackage(nullptr, *ReferrerOf(Folder, Index)) != nullptr ? 1 : 0;
		}
		EXPECT_EQ(Loaded, 0);
		const FString Message = Refused.ErrorMessage();
		EXPECT_TEXT_CONTAINS(Message, FString::Printf(TEXT("Cannot delete '%s': 53 asset(s) reference it. Referencers: %s, "), *SkeletonOf(Folder), *ReferrerOf(Folder, 0)));
		EXPECT_TRUE(Message.EndsWith(TEXT(" and 3 more"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Message);
		TArray<FString> Named;
		Message.Mid(Message.Find(TEXT("Referencers: ")) + 13).LeftChop(11).ParseIntoArray(Named, TEXT(", "), true);
		EXPECT_EQ(Named.Num(), 50);
		// Still refused with the referrers loaded: what is in memory counts as before.
		LoadPackage(nullptr, *ReferrerOf(Folder, 0));
		EXPECT_EQ(AssetTest::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s"})"), *SkeletonOf(Folder))).Status, 409);
	}
}
