/*
 * Exercises the updater's check-then-install path end to end against a fake release service, on
 * the scratch plugin copy that FPluginCopyTest lays down. Each test uploads an archive and a
 * release manifest through the service's control routes. It then runs CheckForUpdate and
 * InstallUpdate, pumping the game thread until each callback reports, and reads the plugin folder
 * back. The check records the asset an install may fetch, so tests call Check before Install and
 * expect refusal when the address, declared size, digest or archive contents disagree. A failed
 * install must leave the live descriptor and library as they were, with no staged folder or
 * pending archive behind.
 */
#include "UpdateTestSupport.h"

#include "Misc/SecureHash.h"
#include "SorvanTestFakeMaker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UpdateTest;
using namespace SorvanixUpdater;

namespace
{
	// Hex text of the SHA-256 of Bytes, converted to UTF-8 for the manifest's sha256 field; giving
	// the true digest of an uploaded archive is what lets the install's digest check pass.
	std::string Sha256Of(const std::string& Bytes)
	{
		return ToUtf8(FSHA256::HashBuffer(Bytes.data(), Bytes.size()).ToString());
	}

	/** A plugin copy, and the fake service standing in for the release service. */
	class UpdateInstallTest : public FPluginCopyTest
	{
	protected:
		void SetUp() override
		{
			FPluginCopyTest::SetUp();
			Service = FSorvanFakeMaker::Shared();
			ASSERT_NE(Service, nullptr);
			// The service instance is shared across tests, so Reset clears files and releases an
			// earlier test left on it.
			ASSERT_TRUE(Service->Reset());
			// Points the updater's release lookups at the fake service, which every Check below
			// depends on.
			Env.Set("SORVAN_RELEASE_URL", ToUtf8(Service->BaseUrl()));
			// Clears the asset recorded by any earlier check, so an install attempted before this
			// test's own Check is refused, as AddressesOtherThanTheLastChecksAreRefused expects.
			ForgetLastCheckedAsset();
		}

		/** Uploads Archive as Name and publishes a release naming it with the given size and digest. */
		void Publish(const std::string& Name, const std::string& Archive, size_t Size, const std::string& Digest, const std::string& UrlBase = "")
		{
			int Status = 0;
			// The upload comes before the release that names it; the file is then served under
			// /releases/Name, the address the manifest gives.
			Service->Post("/__control/file/" + Name, Archive, "application/octet-stream", &Status);
			ASSERT_EQ(Status, 200);
			const std::string Url = (UrlBase.empty() ? ToUtf8(Service->BaseUrl()) : UrlBase) + "/releases/" + Name;
			// Size and Digest go into the manifest as given rather than computed from Archive, so
			// a test can declare a size or digest that disagrees with the uploaded bytes. The
			// single asset is for engine 5.6 on Linux under version 99.0.0, and a non-empty
			// UrlBase puts its address on another host.
			Service->Post("/__control/release",
				R"({"manifest":{"latest":{"version":"99.0.0","notes":"n","assets":[{"engine":"5.6","platform":"Linux","url":")" + Url
					+ R"(","size":)" + std::to_string(Size) + R"(,"sha256":")" + Digest + R"("}]}}})",
				"application/json", &Status);
			ASSERT_EQ(Status, 200);
		}

		/** Publishes a release that is not newer than the installed plugin. */
		void PublishNoUpdate()
		{
			int Status = 0;
			// Version 0.0.0 with no assets makes the next Check report no update and clears the
			// recorded asset, which the once-only install test relies on.
			Service->Post("/__control/release", R"({"manifest":{"latest":{"version":"0.0.0","notes":"n","assets":[]}}})", "application/json", &Status);
			ASSERT_EQ(Status, 200);
		}

		FUpdateCheckResult Check()
		{
			TOptional<FUpdateCheckResult> Result;
			CheckForUpdate([&Result](const FUpdateCheckResult& R) { Result = R; });
			// If PumpUntil times out the expectation fails and a default result is returned, so
			// the caller's own assertions report the failure instead of reading an unset optional.
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Result.IsSet(); }));
			return Result.IsSet() ? Result.GetValue() : FUpdateCheckResult();
		}

		std::pair<bool, std::string> Install(const FString& Url)
		{
			TOptional<std::pair<bool, std::string>> Outcome;
			InstallUpdate(Url, [&Outcome](bool bOk, const FString& Error) { Outcome = std::make_pair(bOk, ToUtf8(Error)); });
			// Installs get a 60-second wait, since the callback comes only after download, checks
			// and file moves; with no callback the call yields (false, "no outcome") so tests
			// still see a failure.
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([&]() { return Outcome.IsSet(); }, 60.0));
			return Outcome.IsSet() ? Outcome.GetValue() : std::make_pair(false, std::string("no outcome"));
		}

		void ExpectUntouched()
		{
			// These are the contents FPluginCopyTest::SetUp wrote; a failed install must keep them
			// and must not leave a staged tree or downloaded archive for the next start.
			EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
			EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so"), "old library");
			EXPECT_FALSE(Exists("Intermediate/Update/staged"));
			EXPECT_FALSE(Exists("Intermediate/Update/pending.zip"));
		}

		// Shared instance from FSorvanFakeMaker::Shared, not owned by the fixture.
		FSorvanFakeMaker* Service = nullptr;
	};

	// Entries sit under a Sorvanix/ top folder; a successful install puts their contents at the
	// plugin root, so Sorvanix/Sorvanix.uplugin replaces the live Sorvanix.uplugin.
	const std::string GoodArchive = MakeZip({{"Sorvanix/Sorvanix.uplugin", "new descriptor"}, {"Sorvanix/Binaries/Linux/libSorvanix.so", "new library"}});

	TEST_F(UpdateInstallTest, ChecksInstallsAndRollsBackAForcedFailure)
	{
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		const FUpdateCheckResult Result = Check();
		ASSERT_TRUE(Result.Error.IsEmpty()) << ToUtf8(Result.Error);
		ASSERT_TRUE(Result.bHasMatchingAsset);

		// Arms FailMoveAfterForTesting with 3 so this install fails partway through its file
		// moves, and the next line disarms it with -1 so the retry runs normally; the failed
		// install must roll back whatever it had moved.
		FailMoveAfterForTesting(3);
		const auto Failed = Install(Result.Url);
		FailMoveAfterForTesting(-1);
		EXPECT_FALSE(Failed.first);
		EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
		EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so"), "old library");
		// Nothing of the failed install waits for the next start.
		EXPECT_FALSE(Exists("Intermediate/Update/staged"));
		EXPECT_FALSE(Exists("Intermediate/Update/pending.zip"));

		// A failed install leaves the release to be tried again.
		const auto Done = Install(Result.Url);
		// The retry uses the same check result and succeeds; the replaced library survives beside
		// the new files as libSorvanix.so.old.
		EXPECT_TRUE(Done.first) << Done.second;
		EXPECT_EQ(Live("Sorvanix.uplugin"), "new descriptor");
		EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so.old"), "old library");
		EXPECT_FALSE(Exists("Intermediate/Update/staged"));
		EXPECT_FALSE(Exists("Intermediate/Update/pending.zip"));
	}

	TEST_F(UpdateInstallTest, DownloadsThatDifferFromTheCheckAreRefusedBeforeAnythingIsWritten)
	{
		const struct
		{
			const char* Name;
			size_t Size;
			std::string Digest;
			const char* Error;
		} Cases[] = {
			{"size differs", GoodArchive.size() + 1, Sha256Of(GoodArchive), "Downloaded size"},
			{"archive larger than named", GoodArchive.size() - 1, Sha256Of(GoodArchive), "Download exceeds the release's"},
			{"digest differs", GoodArchive.size(), std::string(64, '0'), "SHA-256"},
		};
		// Each case republishes u.zip with a misstated size or digest. The check only reads the
		// manifest and still matches, so the refusal must come from the install. With the size one
		// too high the download ends short ("Downloaded size"); one too low, the download runs
		// past what the release names; with a different digest the hash comparison refuses.
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			// Publishing again replaces the previous case's release, and each refused install
			// leaves the folder as it was, so the cases do not affect one another.
			Publish("u.zip", GoodArchive, Case.Size, Case.Digest);
			const FUpdateCheckResult Result = Check();
			ASSERT_TRUE(Result.bHasMatchingAsset);
			const auto Outcome = Install(Result.Url);
			EXPECT_FALSE(Outcome.first);
			EXPECT_NE(Outcome.second.find(Case.Error), std::string::npos) << Outcome.second;
			ExpectUntouched();
		}
	}

	// A release manifest far larger than any the service sends is read only up to the cap and refused.
	TEST_F(UpdateInstallTest, ManifestPastTheCapIsRefusedAsUnparsable)
	{
		// The service answers the releases-latest route with a manifest padded by a
		// 20,000,000-byte field; the updater stops reading at its cap, the cut-off JSON fails to
		// parse, and no latest version is reported.
		ASSERT_TRUE(Service->Script(R"([{"path":"/functions/v1/releases-latest","status":200,"body":{"latest":{"version":"99.0.0","assets":[]}},"pad":{"field":"padding","bytes":20000000}}])"));
		const FUpdateCheckResult Result = Check();
		EXPECT_TEXT_EQ(Result.Error, TEXT("Manifest JSON parse failed."));
		EXPECT_TRUE(Result.Latest.IsEmpty());
	}

	// Each install follows the latest check, once: a check that finds nothing, or an install already made, leaves nothing to install.
	TEST_F(UpdateInstallTest, AnInstallFollowsOnlyTheLatestCheckAndOnlyOnce)
	{
		// The first check records u.zip; the no-update check below then clears that record, so the
		// same address is refused.
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		const FString Url = Check().Url;
		ASSERT_FALSE(Url.IsEmpty());
		PublishNoUpdate();
		EXPECT_FALSE(Check().bHasUpdate);
		EXPECT_TEXT_EQ(GetLastCheckedAsset().Url, FString());
		EXPECT_EQ(Install(Url).second, "Install address is not the release the last update check found.");
		ExpectUntouched();

		// Checking again records the asset once more, so the address saved earlier installs; that
		// install uses the record up, and the same address is refused a second time.
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		ASSERT_TRUE(Check().bHasMatchingAsset);
		EXPECT_TRUE(Install(Url).first);
		EXPECT_EQ(Install(Url).second, "Install address is not the release the last update check found.");
	}

	// Two installs before a restart: the backups keep the files from before the first, and the clean-up removes both sets.
	TEST_F(UpdateInstallTest, ASecondInstallKeepsTheFirstInstallsBackups)
	{
		// Newer holds only the descriptor, so the second install replaces that file alone and the
		// library keeps its single backup.
		const std::string Newer = MakeZip({{"Sorvanix/Sorvanix.uplugin", "newer descriptor"}});
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		ASSERT_TRUE(Install(Check().Url).first);
		Publish("v.zip", Newer, Newer.size(), Sha256Of(Newer));
		const auto Second = Install(Check().Url);
		ASSERT_TRUE(Second.first) << Second.second;
		EXPECT_EQ(Live("Sorvanix.uplugin"), "newer descriptor");
		// The oldest files keep the plain .old name; the second install finds Sorvanix.uplugin.old
		// taken and keeps the first install's descriptor as Sorvanix.uplugin.1.old.
		EXPECT_EQ(Live("Sorvanix.uplugin.old"), "old descriptor");
		EXPECT_EQ(Live("Sorvanix.uplugin.1.old"), "new descriptor");
		EXPECT_EQ(Live("Binaries/Linux/libSorvanix.so.old"), "old library");

		// Clean-up removes every backup of both installs and leaves the live files as they are.
		CleanupPendingUpdate();
		EXPECT_FALSE(Exists("Sorvanix.uplugin.old"));
		EXPECT_FALSE(Exists("Sorvanix.uplugin.1.old"));
		EXPECT_FALSE(Exists("Binaries/Linux/libSorvanix.so.old"));
		EXPECT_EQ(Live("Sorvanix.uplugin"), "newer descriptor");
	}

	TEST_F(UpdateInstallTest, AddressesOtherThanTheLastChecksAreRefused)
	{
		// No check has run in this test, and SetUp cleared any recorded asset, so this address is
		// refused even though the service would serve it.
		EXPECT_FALSE(Install(Service->BaseUrl() + TEXT("/releases/u.zip")).first);
		// An asset whose address is on another host is not counted as matching.
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive), "https://elsewhere.invalid");
		EXPECT_FALSE(Check().bHasMatchingAsset);
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		ASSERT_TRUE(Check().bHasMatchingAsset);
		// The recorded asset is u.zip, so other.zip on the same service is refused.
		const auto Outcome = Install(Service->BaseUrl() + TEXT("/releases/other.zip"));
		EXPECT_FALSE(Outcome.first);
		EXPECT_EQ(Outcome.second, "Install address is not the release the last update check found.");
		ExpectUntouched();
		// The request log shows other.zip was never fetched, so the refusal came before any
		// download.
		EXPECT_TRUE(Service->RequestLog().find("other.zip") == std::string::npos);
	}

	/** An archive holding two entries of one name with different bytes (the writer will not make one, so the second name is written over). */
	std::string SameNameTwice()
	{
		// Writes two distinct names and then renames the second in the bytes. Both names are 17
		// characters, so the offsets and name lengths in the headers stay right. The loop replaces
		// every copy of the name in the archive.
		std::string Archive = MakeZip({{"Sorvanix/dup1.txt", "first"}, {"Sorvanix/dup2.txt", "second"}});
		for (size_t At = Archive.find("Sorvanix/dup2.txt"); At != std::string::npos; At = Archive.find("Sorvanix/dup2.txt", At))
		{
			Archive.replace(At, 17, "Sorvanix/dup1.txt");
		}
		return Archive;
	}

	TEST_F(UpdateInstallTest, UnsafeArchivesAreRefusedBeforeAnythingIsWritten)
	{
		// Index runs from 0 through MaxArchiveEntries inclusive, one entry past the limit.
		std::vector<FZipEntry> TooMany;
		for (int Index = 0; Index <= MaxArchiveEntries; ++Index)
		{
			TooMany.push_back({"Sorvanix/f" + std::to_string(Index), ""});
		}
		// 2,100 "/d" segments give a path of 4,208 characters before /x.txt, far past 512, so the
		// length check refuses it and the message shows the path's start.
		std::string Deep = "Sorvanix";
		for (int Level = 0; Level < 2100; ++Level)
		{
			Deep += "/d";
		}
		// Sorvanix followed by MaxArchivePathDepth "/d" folders; putting x.txt below this places
		// the entry one folder past the depth limit.
		std::string DeepestAllowed = "Sorvanix";
		for (int Level = 1; Level <= MaxArchivePathDepth; ++Level)
		{
			DeepestAllowed += "/d";
		}
		const struct
		{
			const char* Name;
			std::string Archive;
			const char* Error;
		} Cases[] = {
			{"climbs out", MakeZip({{"Sorvanix/ok.txt", "a"}, {"../outside.txt", "x"}}), "Refusing unsafe path in zip: ../outside.txt"},
			{"absolute", MakeZip({{"/abs.txt", "x"}}), "Refusing unsafe path in zip: /abs.txt"},
			{"drive", MakeZip({{"C:/x.dll", "x"}}), "Refusing unsafe path in zip: C:/x.dll"},
			{"symlink", MakeZip({{"Sorvanix/ok.txt", "a"}, {"Sorvanix/link", "/etc/passwd", true}}), "Refusing symbolic link in zip: Sorvanix/link"},
			{"too many entries", MakeZip(TooMany), "more than 10000 entries"},
			{"writes the journal", MakeZip({{"Sorvanix/ok.txt", "a"}, {"Sorvanix/Intermediate/Update/apply-journal.txt", "1\t/etc/hosts\n"}}),
				"Refusing entry in the updater's own folder: Sorvanix/Intermediate/Update/apply-journal.txt"},
			{"journal by a detour", MakeZip({{"Intermediate/./Update//apply-journal.txt", "x"}}), "Refusing entry in the updater's own folder"},
			{"journal in other letter case", MakeZip({{"sorvanix/intermediate/update/apply-journal.txt", "x"}}), "Refusing entry in the updater's own folder"},
			{"a line break forging a journal line", MakeZip({{"Sorvanix/ok.txt", "a"}, {"Sorvanix/x\n1\t/plugin/Sorvanix.uplugin\t", "x"}}),
				"Refusing unsafe path in zip: Sorvanix/x\\u000a1\\u0009/plugin/Sorvanix.uplugin\\u0009"},
			{"a tab", MakeZip({{"Sorvanix/a\tb.txt", "x"}}), "Refusing unsafe path in zip: Sorvanix/a\\u0009b.txt"},
			{"the staging folder itself", MakeZip({{".", "x"}}), "Refusing unsafe path in zip: ."},
			{"the plugin's top folder itself", MakeZip({{"Sorvanix/.", "x"}}), "Refusing unsafe path in zip: Sorvanix/."},
			{"a dot segment", MakeZip({{"Sorvanix/a/./b.txt", "x"}}), "Refusing unsafe path in zip: Sorvanix/a/./b.txt"},
			{"an empty segment", MakeZip({{"Sorvanix/a//b.txt", "x"}}), "Refusing unsafe path in zip: Sorvanix/a//b.txt"},
			{"a folder climbing out", MakeZip({{"Sorvanix/a/../", ""}}), "Refusing unsafe path in zip: Sorvanix/a/../"},
			{"one name twice", SameNameTwice(), "Refusing zip with two entries for one file: Sorvanix/dup1.txt"},
			{"one file with and without the plugin's folder", MakeZip({{"Sorvanix/ok.txt", "a"}, {"ok.txt", "b"}}), "Refusing zip with two entries for one file: ok.txt"},
			{"2,100 folders deep", MakeZip({{"Sorvanix/ok.txt", "a"}, {Deep + "/x.txt", "x"}}), "Refusing path longer than 512 characters in zip: Sorvanix/d/d/d/"},
			{"one folder too deep", MakeZip({{DeepestAllowed + "/x.txt", "x"}}), "Refusing path deeper than 32 folders in zip"},
			{"a name too long", MakeZip({{"Sorvanix/" + std::string(MaxArchivePathLength, 'n') + ".txt", "x"}}), "Refusing path longer than 512 characters in zip: Sorvanix/nnn"},
			{"not a zip", "plain text", "Downloaded zip is invalid or corrupt."},
		};
		// Each archive is published with its true size and digest, so the check matches and only
		// the archive's contents can cause the refusal.
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			Publish("bad.zip", Case.Archive, Case.Archive.size(), Sha256Of(Case.Archive));
			const FUpdateCheckResult Result = Check();
			ASSERT_TRUE(Result.bHasMatchingAsset);
			const auto Outcome = Install(Result.Url);
			EXPECT_FALSE(Outcome.first);
			EXPECT_NE(Outcome.second.find(Case.Error), std::string::npos) << Outcome.second;
			EXPECT_EQ(Live("Sorvanix.uplugin"), "old descriptor");
			EXPECT_FALSE(Exists("Intermediate/Update/staged"));
			// None of the probed names may appear at the plugin root, and the apply journal must
			// not exist, whatever the archive tried to write.
			EXPECT_FALSE(Exists("outside.txt"));
			EXPECT_FALSE(Exists("ok.txt"));
			EXPECT_FALSE(Exists("dup1.txt"));
			EXPECT_FALSE(Exists("Intermediate/Update/apply-journal.txt"));
		}
	}

	/** Folders Depth deep below Folder, made one by one from the folder before (no path could name the deepest). */
	void MakeDeepFolders(const std::string& Folder, int Depth)
	{
		// Each level is made and opened relative to the previous folder's descriptor, so no call
		// needs the full path; at most two descriptors are open at a time.
		std::filesystem::create_directories(Folder);
		int Current = open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
		for (int Level = 0; Level < Depth && Current >= 0; ++Level)
		{
			mkdirat(Current, "d", 0755);
			const int Next = openat(Current, "d", O_RDONLY | O_DIRECTORY);
			// Levels 0, 500, 1000 and so on get an empty file, so removing the tree must delete
			// files as well as folders; at depth 2100 that is five files.
			if (Level % 500 == 0 && Next >= 0)
			{
				close(openat(Next, "file.txt", O_WRONLY | O_CREAT, 0644));
			}
			close(Current);
			Current = Next;
		}
		// If any open failed the loop stopped early with Current negative, failing the test here.
		ASSERT_GE(Current, 0);
		close(Current);
	}

	// A staging tree too deep for any path (left by an install that failed before archives were
	// bounded) is removed at start-up and before an install, and the next install goes through; a
	// link in it is removed, never followed.
	TEST_F(UpdateInstallTest, AStagingTreeTooDeepForAPathNeverBlocksTheNextInstall)
	{
		const std::string Staged = PluginNative + "/Intermediate/Update/staged";
		// Outside lies beside the plugin folder, and the link placed in the staged tree points
		// there.
		const std::string Outside = PluginNative + "/../outside-of-plugin";
		WriteFileBytes(Outside + "/kept.txt", "kept");
		MakeDeepFolders(Staged, 2100);
		ASSERT_EQ(symlink(Outside.c_str(), (Staged + "/d/link").c_str()), 0);

		// Clean-up must remove the whole tree; kept.txt surviving shows the link itself was
		// removed rather than the folder it points to.
		CleanupPendingUpdate();
		EXPECT_FALSE(Exists("Intermediate/Update/staged"));
		EXPECT_EQ(ReadFileBytes(Outside + "/kept.txt"), "kept");

		// The same tree is rebuilt before an install, which must clear it and still succeed.
		MakeDeepFolders(Staged, 2100);
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		const auto Outcome = Install(Check().Url);
		EXPECT_TRUE(Outcome.first) << Outcome.second;
		EXPECT_EQ(Live("Sorvanix.uplugin"), "new descriptor");
		EXPECT_FALSE(Exists("Intermediate/Update/staged"));
	}

	TEST_F(UpdateInstallTest, ASourceCheckoutIsNeverWritten)
	{
		// A .git file at the plugin root, not a folder, makes the install refuse the folder as a
		// source checkout before writing anything.
		WriteFileBytes(PluginNative + "/.git", "gitdir: elsewhere");
		Publish("u.zip", GoodArchive, GoodArchive.size(), Sha256Of(GoodArchive));
		const FUpdateCheckResult Result = Check();
		const auto Outcome = Install(Result.Url);
		EXPECT_EQ(Outcome.second, "Plugin install dir is a source checkout.");
		ExpectUntouched();
	}
}
