/*
 * Tests of how packages are named, mapped to files, saved as line-based object text and loaded
 * back, and of the text import and export used for pasting. Before each test, the PackageTest
 * fixture mounts /Game/ on a fresh temporary project, and afterwards it restores the mount and
 * deletes the project, so every file a test writes lies under ProjectDir/Content. Save maps a
 * package name to its file and calls SavePackage. Tests then read the file back, rewrite it by
 * hand, or unload the package and load it again. Later tests cover file permissions, encodings,
 * nesting depth, memory kept between saves, batched saves, and folders or files that are links.
 */
#include "TestTypes.h"

#include "HAL/FileManager.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "SorvanTestHostileFiles.h"
#include "SorvanTestTempDir.h"
#include "UObject/GarbageCollection.h"
#include "UObject/SavePackage.h"
#include "UObject/SavePackageBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// Makes a uniquely named temporary folder with a Content folder inside it and returns its path
	// with a trailing slash, so callers can append "Content/" directly; check stops the run if no
	// folder was made.
	FString MakeTempProject()
	{
		const std::string Made = SorvanTestTempDir::MakeUnique("sorvan-objects");
		check(!Made.empty());
		const FString Dir = FromUtf8(Made) + TEXT("/");
		IFileManager::Get().MakeDirectory(*(Dir + TEXT("Content")), true);
		return Dir;
	}

	// Sets permission bits on a file or folder; the result of chmod is ignored.
	void SetMode(const FString& Path, int Mode)
	{
		::chmod(TCHAR_TO_UTF8(*Path), Mode);
	}

	class PackageTest : public ::testing::Test
	{
	protected:
		// The mount must point at the new project before any test creates or loads a /Game/
		// package, or names would map into the project's real content folder.
		void SetUp() override
		{
			EnsureObjectWorld();
			ProjectDir = MakeTempProject();
			FPackageName::RegisterMountPoint(TEXT("/Game/"), ProjectDir + TEXT("Content/"));
		}

		void TearDown() override
		{
			// Puts /Game/ back on the project's own content folder before the temporary tree is
			// removed, so no mount is left pointing at a deleted folder.
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FPaths::ProjectContentDir());
			// Removes the whole temporary project, subfolders included.
			IFileManager::Get().DeleteDirectory(*ProjectDir, false, true);
		}

		bool Save(UPackage* Package, UObject* Asset, FString* OutFile = nullptr)
		{
			// The file comes from the mount: /Game/Things/Hero maps to ProjectDir +
			// "Content/Things/Hero" plus the asset extension.
			const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
			if (OutFile)
			{
				*OutFile = File;
			}
			FSavePackageArgs Args;
			// Returns whether SavePackage succeeded; OutFile is filled in either way.
			return UPackage::SavePackage(Package, Asset, *File, Args);
		}

		FString ProjectDir;
	};
}

TEST_F(PackageTest, PackageNamesAreCheckedAndMapOnlyInsideContentFolders)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bValid;
	};
	// Valid names have a mounted root and plain segments. Refused ones use relative or empty
	// segments, backslashes, control characters, a dot, a space, a bare or unmounted root, no
	// leading slash, or the read-only /Script root.
	const FCase Cases[] = {
		{TEXT("/Game/Maps/Level1"), true},
		{TEXT("/Game/A"), true},
		{TEXT("/Engine/BasicShapes/Cube"), true},
		{TEXT("/Game/../x"), false},
		{TEXT("/Game/./x"), false},
		{TEXT("/Game/a/../../etc/passwd"), false},
		{TEXT("/Game//x"), false},
		{TEXT("/Game/a\\b"), false},
		{TEXT("/Game/a\nb"), false},
		{TEXT("/Game/a\tb"), false},
		{TEXT("/Game/a\x01"), false},
		{TEXT("/Game/"), false},
		{TEXT("/Game"), false},
		{TEXT("Game/X"), false},
		{TEXT(""), false},
		{TEXT("/Game/a.b"), false},
		{TEXT("/Game/with space"), false},
		{TEXT("/NotMounted/X"), false},
		{TEXT("/Script/Engine"), false},
	};
	for (const FCase& Case : Cases)
	{
		FString Reason;
		EXPECT_EQ(FPackageName::IsValidLongPackageName(FString(Case.Name), false, &Reason), Case.bValid) << TCHAR_TO_UTF8(Case.Name);
		// A refusal must fill Reason, and an acceptance must leave it empty.
		EXPECT_EQ(Reason.IsEmpty(), Case.bValid) << "a refusal carries a reason: " << TCHAR_TO_UTF8(Case.Name);
		FString File;
		// Mapping to a file must agree exactly with validity, so no refused name here reaches a
		// file path.
		const bool bMapped = FPackageName::TryConvertLongPackageNameToFilename(FString(Case.Name), File, TEXT(".uasset"));
		EXPECT_EQ(bMapped, Case.bValid) << TCHAR_TO_UTF8(Case.Name) << " -> " << TCHAR_TO_UTF8(*File);
		if (bMapped)
		{
			// Any mapped file must lie under this project's Content folder or under the engine
			// content folder, made absolute for the comparison.
			const bool bInsideContent = File.StartsWith(ProjectDir + TEXT("Content/")) || File.StartsWith(FPaths::ConvertRelativePathToFull(FPaths::EngineContentDir()));
			EXPECT_TRUE(bInsideContent) << TCHAR_TO_UTF8(*File);
		}
	}
	// Passing true admits read-only roots such as /Script.
	EXPECT_TRUE(FPackageName::IsValidLongPackageName(TEXT("/Script/Engine"), true)) << "read-only roots when asked";
	EXPECT_TEXT_EQ(FPackageName::LongPackageNameToFilename(TEXT("/Game/A/B"), TEXT(".uasset")), ProjectDir + TEXT("Content/A/B.uasset"));
	EXPECT_TEXT_EQ(FPackageName::FilenameToLongPackageName(ProjectDir + TEXT("Content/A/B.uasset")), TEXT("/Game/A/B"));
	// A file path that leaves Content through "..", or a path outside every mount, has no package
	// name, and the result is empty.
	EXPECT_TEXT_EQ(FPackageName::FilenameToLongPackageName(ProjectDir + TEXT("Content/../Secret.uasset")), TEXT(""));
	EXPECT_TEXT_EQ(FPackageName::FilenameToLongPackageName(TEXT("/etc/passwd")), TEXT(""));
	// Everything from the first dot on is the object part: /Game/A/B.B:Sub.Inner belongs to
	// package /Game/A/B.
	EXPECT_TEXT_EQ(FPackageName::ObjectPathToPackageName(TEXT("/Game/A/B.B:Sub.Inner")), TEXT("/Game/A/B"));
	EXPECT_TEXT_EQ(FPackageName::GetLongPackageAssetName(TEXT("/Game/A/B")), TEXT("B"));
	EXPECT_TEXT_EQ(FPackageName::GetLongPackagePath(TEXT("/Game/A/B")), TEXT("/Game/A"));
	// The class prefix and the quotes of an export path are stripped, leaving the object path.
	EXPECT_TEXT_EQ(FPackageName::ExportTextPathToObjectPath(TEXT("/Script/Engine.StaticMesh'/Game/X.X'")), TEXT("/Game/X.X"));
	// Creating or loading by a refused name gives null instead of reaching the file system.
	EXPECT_EQ(CreatePackage(TEXT("/Game/../Escape")), nullptr);
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/../Escape")), nullptr);
}

TEST_F(PackageTest, SavedPackageReloadsInAFreshWorldWithValuesAndReferences)
{
	// Rock is saved first, in its own package, so that Hero's Target points into another package
	// on disk.
	UPackage* MeshPackage = CreatePackage(TEXT("/Game/Meshes/Rock"));
	UTestPart* Rock = NewObject<UTestPart>(MeshPackage, TEXT("Rock"), RF_Public | RF_Standalone);
	Rock->Weight = 12.5f;
	ASSERT_TRUE(Save(MeshPackage, Rock));

	UPackage* Package = CreatePackage(TEXT("/Game/Things/Hero"));
	UTestThing* Hero = NewObject<UTestThing>(Package, TEXT("Hero"), RF_Public | RF_Standalone | RF_Transactional);
	UTestPart* Extra = NewObject<UTestPart>(Hero, TEXT("Extra"));
	Extra->Weight = 3.0f;
	Hero->Count = 99;
	// A newline and quotes exercise escaping in the saved text.
	Hero->Label = TEXT("multi\nline \"quoted\"");
	// Localizable text must keep its namespace, key and source string through the save.
	Hero->Title = FText::AsLocalizable_Advanced(TEXT("Game"), TEXT("HeroTitle"), TEXT("The Hero"));
	Hero->Mode = ETestMode::Flying;
	Hero->Location = FVector(10.0, 0.0, 50.0);
	Hero->Numbers = {3, 1, 2};
	Hero->Scores.Add(TEXT("gold"), 7);
	Hero->Keywords.Add(TEXT("brave"));
	Hero->Slots[1] = 5;
	Hero->Target = Rock;
	Hero->Part->Weight = 8.0f;
	Hero->PartClass = UTestPart::StaticClass();
	// A soft reference keeps only the path and needs nothing loaded.
	Hero->SoftTarget = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/Meshes/Rock.Rock")));
	// Scratch is transient: it must not reach the file and reloads empty.
	Hero->Scratch = TEXT("transient");
	FScriptDelegate Delegate;
	// The delegate is bound by function name, so it can be written as text and bound again on
	// load.
	Delegate.BindUFunction(Hero, TEXT("Grow"));
	Hero->OnChanged.Add(Delegate);
	UTestThingChild* Sibling = NewObject<UTestThingChild>(Package, TEXT("Sibling"));
	// A reference from one object of the package to an inner of another object of the same
	// package.
	Sibling->Target = Extra;
	Hero->MarkPackageDirty();
	ASSERT_TRUE(Package->IsDirty());

	FString File;
	ASSERT_TRUE(Save(Package, Hero, &File));
	// A successful save clears the package's dirty flag.
	EXPECT_FALSE(Package->IsDirty());
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *File));
	EXPECT_TRUE(Text.StartsWith(TEXT("Begin Package Name=\"/Game/Things/Hero\""), ESearchCase::CaseSensitive));
	EXPECT_TEXT_CONTAINS(Text, TEXT("Begin Object Class=/Script/SorvanTests.TestThing Name=\"Hero\" Flags=\"Public|Standalone|Transactional\""));
	// Property lines are indented three spaces and end in a bare newline; vectors are written with
	// six decimals per component.
	EXPECT_TEXT_CONTAINS(Text, TEXT("   Location=(X=10.000000,Y=0.000000,Z=50.000000)\n"));
	EXPECT_TEXT_CONTAINS(Text, TEXT("   Count=99\n"));
	EXPECT_FALSE(Text.Contains(TEXT("Ratio="))) << "values equal to the defaults are left out";
	EXPECT_FALSE(Text.Contains(TEXT("Scratch"))) << "transient properties are not saved";
	EXPECT_FALSE(Text.Contains(TEXT("\r")));

	// Saving again without changes gives the same bytes.
	ASSERT_TRUE(Save(Package, Hero));
	// The save must be deterministic: the same objects give the same bytes.
	FString Again;
	FFileHelper::LoadFileToString(Again, *File);
	EXPECT_TEXT_EQ(Again, Text);

	// Both packages are unloaded so that the load builds new objects from the files instead of
	// finding the old ones.
	UnloadPackage(Package);
	UnloadPackage(MeshPackage);
	EXPECT_EQ(FindObject<UTestThing>(nullptr, TEXT("/Game/Things/Hero.Hero")), nullptr);

	UTestThing* Loaded = LoadObject<UTestThing>(nullptr, TEXT("/Game/Things/Hero.Hero"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_NE(Loaded, Hero);
	EXPECT_FALSE(Loaded->GetPackage()->IsDirty());
	// Loading adds RF_WasLoaded to the flags that were saved.
	EXPECT_TRUE(Loaded->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional | RF_WasLoaded));
	EXPECT_EQ(Loaded->Count, 99);
	EXPECT_TEXT_EQ(Loaded->Label, TEXT("multi\nline \"quoted\""));
	EXPECT_TEXT_EQ(FTextInspector::GetKey(Loaded->Title).Get(FString()), TEXT("HeroTitle"));
	EXPECT_TEXT_EQ(Loaded->Title.ToString(), TEXT("The Hero"));
	EXPECT_EQ(Loaded->Mode, ETestMode::Flying);
	EXPECT_EQ(Loaded->Location, FVector(10.0, 0.0, 50.0));
	EXPECT_EQ(Loaded->Numbers, TArray<int32>({3, 1, 2}));
	ASSERT_NE(Loaded->Scores.Find(TEXT("gold")), nullptr);
	EXPECT_EQ(*Loaded->Scores.Find(TEXT("gold")), 7);
	EXPECT_TRUE(Loaded->Keywords.Contains(FName(TEXT("brave"))));
	EXPECT_EQ(Loaded->Slots[1], 5);
	// The transient value was not saved, so it reloads as the default empty string.
	EXPECT_TEXT_EQ(Loaded->Scratch, TEXT(""));
	EXPECT_EQ(Loaded->PartClass.Get(), UTestPart::StaticClass());
	EXPECT_TEXT_EQ(Loaded->SoftTarget.ToSoftObjectPath().ToString(), TEXT("/Game/Meshes/Rock.Rock"));
	ASSERT_NE(Loaded->Part.Get(), nullptr);
	EXPECT_EQ(Loaded->Part->GetOuter(), Loaded);
	EXPECT_EQ(Loaded->Part->Weight, 8.0f) << "the default sub-object is reused and its value restored";

	UTestPart* LoadedRock = Cast<UTestPart>(Loaded->Target);
	// Only Hero's object was asked for; Target resolves only because loading it also loaded Rock's
	// package.
	ASSERT_NE(LoadedRock, nullptr) << "the reference into the other package loads it";
	EXPECT_NE(LoadedRock, Rock);
	EXPECT_TEXT_EQ(LoadedRock->GetPathName(), TEXT("/Game/Meshes/Rock.Rock"));
	EXPECT_EQ(LoadedRock->Weight, 12.5f);

	UTestThingChild* LoadedSibling = FindObject<UTestThingChild>(Loaded->GetPackage(), TEXT("Sibling"));
	ASSERT_NE(LoadedSibling, nullptr);
	UTestPart* LoadedExtra = FindObject<UTestPart>(Loaded, TEXT("Extra"));
	ASSERT_NE(LoadedExtra, nullptr);
	// References inside the package are remapped to the new objects, not left pointing at the
	// unloaded ones.
	EXPECT_EQ(LoadedSibling->Target, LoadedExtra) << "references inside the package point at the reloaded objects";
	EXPECT_EQ(LoadedExtra->Weight, 3.0f);
	ASSERT_EQ(Loaded->OnChanged.GetInvocationList().Num(), 1);
	// The delegate is bound to the reloaded object.
	EXPECT_EQ(Loaded->OnChanged.GetInvocationList()[0].GetUObject(), Loaded);
}

TEST_F(PackageTest, ReadOnlyFileOrFolderFailsTheSaveAndChangesNothing)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Locked/Asset"));
	UTestThing* Asset = NewObject<UTestThing>(Package, TEXT("Asset"), RF_Public | RF_Standalone);
	Asset->Count = 1;
	FString File;
	// A first save gives a file to protect and the text to compare against.
	ASSERT_TRUE(Save(Package, Asset, &File));
	FString Original;
	FFileHelper::LoadFileToString(Original, *File);

	Asset->Count = 2;
	Asset->MarkPackageDirty();
	// Read-only for everyone: the save must fail without replacing the file.
	SetMode(File, 0444);
	FFeedbackContext Errors;
	FSavePackageArgs Args;
	// The error sink collects the failure messages.
	Args.Error = &Errors;
	EXPECT_FALSE(UPackage::SavePackage(Package, Asset, *File, Args));
	EXPECT_GT(Errors.GetLines().Num(), 0);
	EXPECT_TRUE(Package->IsDirty()) << "the package keeps its unsaved changes";
	// A failed save leaves the object's value as it was set.
	EXPECT_EQ(Asset->Count, 2);
	FString After;
	FFileHelper::LoadFileToString(After, *File);
	EXPECT_TEXT_EQ(After, Original);
	SetMode(File, 0644);

	const FString Folder = FPaths::GetPath(File);
	// A folder without write permission: no temporary file can be created beside the package file.
	SetMode(Folder, 0555);
	EXPECT_FALSE(UPackage::SavePackage(Package, Asset, *File, Args));
	SetMode(Folder, 0755);
	EXPECT_TRUE(Package->IsDirty());
	TArray<FString> Leftovers;
	// Looks for files with a tmp extension in the package folder.
	IFileManager::Get().FindFiles(Leftovers, *Folder, TEXT("tmp"));
	EXPECT_EQ(Leftovers.Num(), 0) << "no temporary file is left behind";

	// With both modes restored, the same package saves and becomes clean.
	EXPECT_TRUE(UPackage::SavePackage(Package, Asset, *File, Args));
	EXPECT_FALSE(Package->IsDirty());
}

TEST_F(PackageTest, ObjectTextRoundTripsThroughTheClipboardForm)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Clip/Source"));
	UTestThing* Thing = NewObject<UTestThing>(Package, TEXT("Thing"));
	Thing->Count = 3;
	NewObject<UTestPart>(Thing, TEXT("Inner"))->Weight = 4.0f;
	FString Text;
	// Export for pasting writes CRLF line ends, unlike package files, and an ExportPath giving
	// class and object path.
	ObjectText::ExportObject(Thing, Text);
	EXPECT_TEXT_CONTAINS(Text, TEXT("\r\n"));
	EXPECT_TEXT_CONTAINS(Text, TEXT("ExportPath=\"/Script/SorvanTests.TestThing'/Game/Clip/Source.Thing'\""));

	UPackage* Target = CreatePackage(TEXT("/Game/Clip/Target"));
	// A Thing already exists in Target, so the pasted copy needs another name.
	NewObject<UTestThing>(Target, TEXT("Thing"));
	FObjectTextImportOptions Options;
	Options.bMakeUniqueNames = true;
	TArray<UObject*> Pasted;
	FString Error;
	ASSERT_TRUE(ObjectText::ImportObjects(Text, Target, Options, &Pasted, &Error)) << TCHAR_TO_UTF8(*Error);
	ASSERT_EQ(Pasted.Num(), 1);
	UTestThing* Copy = Cast<UTestThing>(Pasted[0]);
	ASSERT_NE(Copy, nullptr);
	// bMakeUniqueNames picks a fresh name instead of failing on the taken one.
	EXPECT_TEXT_NE(Copy->GetName(), TEXT("Thing")) << "a taken name gets a fresh one";
	EXPECT_EQ(Copy->Count, 3);
	// The inner object is pasted along with its outer and keeps its value.
	UTestPart* Inner = FindObject<UTestPart>(Copy, TEXT("Inner"));
	ASSERT_NE(Inner, nullptr);
	EXPECT_EQ(Inner->Weight, 4.0f);

	// An unknown class fails the import, and the error names the class.
	EXPECT_FALSE(ObjectText::ImportObjects(TEXT("Begin Object Class=/Script/Engine.NoSuchClass Name=\"X\"\nEnd Object\n"), Target, Options, nullptr, &Error));
	EXPECT_TEXT_CONTAINS(Error, TEXT("NoSuchClass"));
	// Without End Object the text is incomplete; the import fails and leaves no object named Y.
	EXPECT_FALSE(ObjectText::ImportObjects(TEXT("Begin Object Class=/Script/SorvanTests.TestPart Name=\"Y\"\n"), Target, Options, nullptr, &Error));
	EXPECT_EQ(FindObject<UTestPart>(Target, TEXT("Y")), nullptr) << "a broken text creates nothing";
}

namespace
{
	/** Depth objects, each inside the one before: the text of a package whose asset holds them. */
	std::string NestedObjectsText(int32 Depth)
	{
		// Level 0 is a TestThing named Deep, and each deeper level a TestPart named P1, P2 and so
		// on; all Begin lines come first, then as many End Object lines. For Depth 3, Deep, P1 and
		// P2 are opened, then three are closed. The reserve is only a size estimate.
		std::string Text;
		Text.reserve(static_cast<size_t>(Depth) * 80);
		for (int32 Level = 0; Level < Depth; ++Level)
		{
			Text += (Level == 0 ? "Begin Object Class=/Script/SorvanTests.TestThing Name=\"Deep\" Flags=\"Public|Standalone\"\n"
				: "Begin Object Class=/Script/SorvanTests.TestPart Name=\"P" + std::to_string(Level) + "\"\n");
		}
		for (int32 Level = 0; Level < Depth; ++Level)
		{
			Text += "End Object\n";
		}
		return Text;
	}
}

// Object text nested as deep as the limit is read; deeper text, also far deeper (a hostile file),
// is refused with the line where it goes too deep, as a paste and as a package file, and nothing
// is made of it.
TEST_F(PackageTest, ObjectsNestedBeyondTheLimitAreRefused)
{
	struct FCase
	{
		int32 Depth;
		bool bAccepted;
	};
	// Exactly at the limit, one level over, and far beyond it.
	const FCase Cases[] = {{ObjectText::MaxObjectNesting, true}, {ObjectText::MaxObjectNesting + 1, false}, {100000, false}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Depth);
		const std::string Text = NestedObjectsText(Case.Depth);
		// Each depth pastes into its own package, so runs do not see each other's objects.
		const FString PackageName = FString::Printf(TEXT("/Game/Deep/Paste%d"), Case.Depth);
		UPackage* Target = CreatePackage(*PackageName);
		TArray<UObject*> Pasted;
		FString Error;
		EXPECT_EQ(ObjectText::ImportObjects(FromUtf8(Text), Target, FObjectTextImportOptions(), &Pasted, &Error), Case.bAccepted) << TCHAR_TO_UTF8(*Error);
		if (Case.bAccepted)
		{
			ASSERT_EQ(Pasted.Num(), 1);
			int32 Levels = 1;
			// Walks down P1, P2, … from Deep, counting levels until a name is not found. For Depth
			// 3, P1 gives 2, P2 gives 3, P3 is absent, and Levels ends at 3.
			for (UObject* Outer = Pasted[0]; (Outer = FindObject<UTestPart>(Outer, *FString::Printf(TEXT("P%d"), Levels))) != nullptr;)
			{
				++Levels;
			}
			EXPECT_EQ(Levels, Case.Depth);
			continue;
		}
		// Line i of the text opens level i, so the first line past the limit is line
		// MaxObjectNesting + 1.
		EXPECT_TEXT_EQ(Error, FString::Printf(TEXT("Line %d: objects nested deeper than 1000 levels"), ObjectText::MaxObjectNesting + 1));
		EXPECT_EQ(Pasted.Num(), 0);
		EXPECT_EQ(FindObject<UTestThing>(Target, TEXT("Deep")), nullptr) << "a refused text creates nothing";

		// The same text as a package file: the load fails and says why.
		const std::string FileName = "/Game/Deep/File" + std::to_string(Case.Depth);
		// The same body wrapped in package begin and end lines, as a package file holds it.
		const std::string PackageText = "Begin Package Name=\"" + FileName + "\"\n" + Text + "End Package\n";
		const FString File = FPackageName::LongPackageNameToFilename(FromUtf8(FileName), FPackageName::GetAssetPackageExtension());
		// Written as raw bytes, so no encoding step touches the text.
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(reinterpret_cast<const uint8*>(PackageText.data()), static_cast<int32>(PackageText.size())), *File));
		// The loader gives its reason through the log, so a capture device is attached only around
		// the load.
		FCaptureOutputDevice Capture;
		GLog->AddOutputDevice(&Capture);
		EXPECT_EQ(LoadPackage(nullptr, *FromUtf8(FileName), LOAD_None), nullptr);
		GLog->RemoveOutputDevice(&Capture);
		// The reason must be logged once, not once per level.
		EXPECT_EQ(Capture.CountContaining(TEXT("objects nested deeper than 1000 levels")), 1);
	}
}

// A package file is read from its bytes: line ends written on another system, a byte-order mark
// and a file kept as UTF-16 all load the same objects, wide characters included.
TEST_F(PackageTest, PackageFileLoadsWhateverItsLineEndsAndEncoding)
{
	struct FCase
	{
		const TCHAR* Name;
		TFunction<TArray<uint8>(const FString&)> Encode;
	};
	// Converts the text to UTF-8 with no mark; the other cases start from this or replace it.
	auto Utf8 = [](const FString& Text)
	{
		const FTCHARToUTF8 Converted(*Text, Text.Len());
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Converted.Get()), Converted.Length());
		return Bytes;
	};
	// The four cases: the bytes as saved, every LF turned into CRLF, a UTF-8 mark in front, and
	// UTF-16.
	const FCase Cases[] = {
		{TEXT("AsSaved"), Utf8},
		{TEXT("CarriageReturns"), [&Utf8](const FString& Text) { return Utf8(Text.Replace(TEXT("\n"), TEXT("\r\n"))); }},
		{TEXT("Utf8Mark"), [&Utf8](const FString& Text)
			{
				// The three-byte mark comes before the UTF-8 text.
				TArray<uint8> Bytes = {0xEF, 0xBB, 0xBF};
				Bytes.Append(Utf8(Text));
				return Bytes;
			}},
		{TEXT("Utf16"), [](const FString& Text)
			{
				// A two-byte mark, then each code unit written low byte first.
				TArray<uint8> Bytes = {0xFF, 0xFE};
				for (int32 Index = 0; Index < Text.Len(); ++Index)
				{
					Bytes.Add(uint8(Text[Index] & 0xFF));
					Bytes.Add(uint8(Text[Index] >> 8));
				}
				return Bytes;
			}},
	};
	// Characters that take two and three UTF-8 bytes, plus a quote, a tab and a backslash that the
	// text form has to carry.
	const FString Label = FString(TEXT("Gr\u00FC\u00DFe \u2713 ")) + TEXT("\"quoted\"\tand\\slashed");
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		const FString PackageName = FString(TEXT("/Game/Encodings/")) + Case.Name;
		UPackage* Package = CreatePackage(*PackageName);
		// The object is named after the case, so each package holds its own asset.
		UTestThing* Thing = NewObject<UTestThing>(Package, FName(Case.Name), RF_Public | RF_Standalone);
		Thing->Count = 41;
		Thing->Label = Label;
		FString File;
		ASSERT_TRUE(Save(Package, Thing, &File));
		FString Saved;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *File));
		// The saved file is rewritten in this case's encoding before it is loaded.
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Case.Encode(Saved), *File));
		// Unloaded, so the object must come from the rewritten file.
		UnloadPackage(Package);

		const UTestThing* Loaded = LoadObject<UTestThing>(nullptr, *(PackageName + TEXT(".") + Case.Name));
		ASSERT_NE(Loaded, nullptr);
		EXPECT_NE(Loaded, Thing);
		EXPECT_EQ(Loaded->Count, 41);
		EXPECT_TEXT_EQ(Loaded->Label, Label);
	}

	// Bytes that are not a package file load nothing.
	const FString NotPackage = FPackageName::LongPackageNameToFilename(TEXT("/Game/Encodings/NotPackage"), FPackageName::GetAssetPackageExtension());
	// Object text with no package begin line, which the loader refuses; sizeof - 1 leaves out the
	// closing zero byte.
	const char Junk[] = "Begin Object Class=/Script/SorvanTests.TestThing Name=\"NotPackage\"\nEnd Object\n";
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(reinterpret_cast<const uint8*>(Junk), int32(sizeof(Junk) - 1)), *NotPackage));
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/Encodings/NotPackage"), LOAD_Quiet), nullptr);
}

// A package is turned into UTF-8 piece by piece while it is saved: its bytes are those of its whole
// text however many pieces it takes, with no piece lost or repeated and no character cut in two.
TEST_F(PackageTest, BigPackageIsSavedAsTheUtf8OfItsWholeText)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Big/Many"));
	UTestThing* Asset = NewObject<UTestThing>(Package, TEXT("Many"), RF_Public | RF_Standalone);
	// Characters of every UTF-8 length, a surrogate pair among them; labels of varying length move
	// the places where pieces end.
	const FString Wide = FString(TEXT("a\u00E9\u2713")) + FString(TEXT("\U0001F600"));
	// 40 groups of 50 items make 2000 labelled objects. Each label holds Wide from 1 to 7 times,
	// (GroupIndex + ItemIndex) % 7 + 1, so group 3 item 5 gets 8 % 7 + 1 = 2 copies.
	for (int32 GroupIndex = 0; GroupIndex < 40; ++GroupIndex)
	{
		UTestThing* Group = NewObject<UTestThing>(Asset, FName(*FString::Printf(TEXT("Group_%d"), GroupIndex)));
		Group->Count = GroupIndex;
		for (int32 ItemIndex = 0; ItemIndex < 50; ++ItemIndex)
		{
			UTestThing* Item = NewObject<UTestThing>(Group, FName(*FString::Printf(TEXT("Item_%d"), ItemIndex)));
			for (int32 Repeat = 0; Repeat <= (GroupIndex + ItemIndex) % 7; ++Repeat)
			{
				Item->Label += Wide;
			}
		}
	}
	// With LF line ends, flags written and no export path, this export must match the saved file
	// byte for byte, as checked below.
	FObjectTextExportOptions Options;
	Options.LineTerminator = TEXT("\n");
	Options.bWriteObjectFlags = true;
	Options.bWriteExportPath = false;
	// The package begin and end lines are added around the object text, as in the file.
	FString Whole = TEXT("Begin Package Name=\"/Game/Big/Many\"\n");
	ObjectText::ExportObject(Asset, Whole, Options, 0);
	Whole += TEXT("End Package\n");
	// More than 256 Ki characters.
	ASSERT_GT(Whole.Len(), 256 * 1024) << "the package is big enough to be written in many pieces";
	// The expected bytes are the UTF-8 of the whole text converted at once.
	const FTCHARToUTF8 Expected(*Whole, Whole.Len());
	const std::string ExpectedBytes(reinterpret_cast<const char*>(Expected.Get()), size_t(Expected.Length()));

	FString File;
	ASSERT_TRUE(Save(Package, Asset, &File));
	TArray<uint8> Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *File));
	const std::string SavedBytes(reinterpret_cast<const char*>(Saved.GetData()), size_t(Saved.Num()));
	// The first differing byte is found only to report where the two part; up to 80 saved bytes
	// from there are printed.
	const auto Difference = std::mismatch(SavedBytes.begin(), SavedBytes.end(), ExpectedBytes.begin(), ExpectedBytes.end());
	EXPECT_TRUE(SavedBytes == ExpectedBytes) << "sizes " << SavedBytes.size() << " and " << ExpectedBytes.size() << ", first difference at byte "
											 << (Difference.first - SavedBytes.begin()) << ": "
											 << SavedBytes.substr(size_t(Difference.first - SavedBytes.begin()), 80);
}

// A save keeps its text buffers for the saves that follow it, and no longer: a collection that finds
// them unused since the one before gives them back (tens of megabytes for a big graph's package).
TEST_F(PackageTest, TheBuffersOfASaveAreKeptUntilACollectionFindsThemUnused)
{
#if defined(SORVAN_ADDRESS_SANITIZER) || defined(SORVAN_THREAD_SANITIZER)
	GTEST_SKIP() << "a sanitizer's allocator keeps other books than the C library's";
#endif
	// Bytes the C library counts as in use: allocated heap space (uordblks) plus separately mapped
	// blocks (hblkhd).
	const auto HeapInUse = []()
	{
		const struct mallinfo2 Info = mallinfo2();
		return double(Info.uordblks + Info.hblkhd);
	};
	UPackage* Package = CreatePackage(TEXT("/Game/Big/Kept"));
	UTestThing* Asset = NewObject<UTestThing>(Package, TEXT("Kept"), RF_Public | RF_Standalone);
	// An 8 Mi-character label makes the file, and so the save's buffers, large next to everything
	// else on the heap.
	Asset->Label = FString::ChrN(8 * 1024 * 1024, TEXT('k'));
	FString File;
	ASSERT_TRUE(Save(Package, Asset, &File));
	// Two collections after the first save give back any buffers kept from before, so the
	// measurements below start from a steady heap.
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	const double FileBytes = double(IFileManager::Get().FileSize(*File));
	// The file size is the yardstick for the buffer size below.
	ASSERT_GT(FileBytes, 8.0 * 1024 * 1024);

	// This save makes the buffers that the collections below are measured against.
	ASSERT_TRUE(Save(Package, Asset));
	const double AfterSave = HeapInUse();
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	const double AfterOneCollection = HeapInUse();
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	const double AfterTwoCollections = HeapInUse();

	// The first collection after the save frees less than a tenth of the file's size, so the
	// buffers are still kept.
	EXPECT_LT(AfterSave - AfterOneCollection, FileBytes * 0.1) << "a collection right after a save keeps the buffer for the next save";
	// The second frees at least nine tenths of it, because the buffers went unused since the
	// collection before.
	EXPECT_GT(AfterOneCollection - AfterTwoCollections, FileBytes * 0.9) << "the next collection finds it unused and frees it";
	ASSERT_TRUE(Save(Package, Asset)) << "a save after the buffer went makes a new one";
}

// Lines are told apart before they are copied: keyword lines in any letter case or indentation,
// property lines that begin like a keyword, attributes found only as whole words, and the flags
// attribute read name by name. A package file (UTF-8) and clipboard text (UTF-16) read the same.
TEST_F(PackageTest, ObjectLinesReadTheSameWhateverTheirSpelling)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Body;
	};
	// AsWritten is the form the save writes. OtherSpelling changes keyword case and indentation,
	// uses CRLF, and adds a comment line and a blank line. It leaves Name unquoted after a SubName
	// decoy, pads the flags and adds an unknown one, and keeps Label's value equal to a keyword.
	const FCase Cases[] = {
		{TEXT("AsWritten"),
			TEXT("Begin Object Class=/Script/SorvanTests.TestThing Name=\"%s\" Flags=\"Public|Standalone\"\n")
			TEXT("   Begin Object Class=/Script/SorvanTests.TestPart Name=\"Inner\"\n")
			TEXT("      Weight=2.5\n")
			TEXT("   End Object\n")
			TEXT("   bEnabled=False\n")
			TEXT("   Big=5\n")
			TEXT("   Count=3\n")
			TEXT("   Label=\"End Object\"\n")
			TEXT("   Ratio=0.25\n")
			TEXT("End Object\n")},
		{TEXT("OtherSpelling"),
			TEXT("\tbegin object class=/Script/SorvanTests.TestThing SubName=\"Decoy\" name=%s flags=\" public | Bogus |Standalone \"\r\n")
			TEXT("; a comment\r\n")
			TEXT("\t\tBEGIN OBJECT Class=/Script/SorvanTests.TestPart Name=\"Inner\"\r\n")
			TEXT("\t\t\tWeight=2.5\r\n")
			TEXT("\t\tEND OBJECT\r\n")
			TEXT("\t\tbEnabled=False\r\n")
			TEXT("  \t Big=5\r\n")
			TEXT("\r\n")
			TEXT("Count=3   \r\n")
			TEXT("\tLabel=\"End Object\"\r\n")
			TEXT("\tRatio=0.25\r\n")
			TEXT("\tend object\r\n")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		// The %s in the body is the case name, which becomes the object's name.
		const FString Body = FString::Printf(Case.Body, Case.Name);
		const FString PackageName = FString(TEXT("/Game/Lines/")) + Case.Name;
		const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
		// Written as UTF-8 without a mark; the paste below reads the same body from memory.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(FString::Printf(TEXT("Begin Package Name=\"%s\"\n"), *PackageName) + Body + TEXT("End Package\n"), *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		const UTestThing* Loaded = LoadObject<UTestThing>(nullptr, *(PackageName + TEXT(".") + Case.Name));

		UPackage* Target = CreatePackage(*(FString(TEXT("/Game/Clip/")) + Case.Name));
		TArray<UObject*> Pasted;
		FString Error;
		ASSERT_TRUE(ObjectText::ImportObjects(Body, Target, FObjectTextImportOptions(), &Pasted, &Error)) << TCHAR_TO_UTF8(*Error);
		ASSERT_EQ(Pasted.Num(), 1);
		// The loaded object and the pasted one must come out the same.
		for (const UTestThing* Thing : {Loaded, (const UTestThing*)Cast<UTestThing>(Pasted[0])})
		{
			ASSERT_NE(Thing, nullptr);
			EXPECT_TEXT_EQ(Thing->GetName(), FString(Case.Name));
			EXPECT_FALSE(Thing->bEnabled);
			EXPECT_EQ(Thing->Big, 5);
			EXPECT_EQ(Thing->Count, 3);
			EXPECT_TEXT_EQ(Thing->Label, FString(TEXT("End Object")));
			EXPECT_EQ(Thing->Ratio, 0.25f);
			const UTestPart* Inner = FindObject<UTestPart>(const_cast<UTestThing*>(Thing), TEXT("Inner"));
			ASSERT_NE(Inner, nullptr);
			EXPECT_EQ(Inner->Weight, 2.5f);
		}
		// The unknown Bogus is ignored and the named flags are set; Transactional, never named,
		// stays clear.
		EXPECT_TRUE(Loaded->HasAllFlags(RF_Public | RF_Standalone | RF_WasLoaded));
		EXPECT_FALSE(Loaded->HasAnyFlags(RF_Transactional | RF_ClassDefaultObject));
	}
}

// A package that names a class nobody has any more (deleted, or renamed without a redirector) still
// loads: each object of that class is left out with its inner objects and a warning that names it,
// and references to it read as null.
TEST_F(PackageTest, ObjectsOfAMissingClassAreLeftOutAndTheRestLoads)
{
	const FString PackageName = TEXT("/Game/Missing/Holder");
	// InnerA has a missing class and holds Deeper of a known one. Kept is an ordinary inner, and
	// Stray is a top-level object of a missing class. Target refers to InnerA, and Part refers to
	// Kept.
	const FString Text = FString(TEXT("Begin Package Name=\"/Game/Missing/Holder\"\n"))
		+ TEXT("Begin Object Class=/Script/SorvanTests.TestThing Name=\"Holder\" Flags=\"Public|Standalone\"\n")
		+ TEXT("   Begin Object Class=/Game/Gone/WBP_Gone.WBP_Gone_C Name=\"InnerA\"\n")
		+ TEXT("      Begin Object Class=/Script/SorvanTests.TestPart Name=\"Deeper\"\n")
		+ TEXT("      End Object\n")
		+ TEXT("   End Object\n")
		+ TEXT("   Begin Object Class=/Script/SorvanTests.TestPart Name=\"Kept\"\n")
		+ TEXT("   End Object\n")
		+ TEXT("   Count=5\n")
		+ TEXT("   Target=\"/Game/Gone/WBP_Gone.WBP_Gone_C'/Game/Missing/Holder.Holder:InnerA'\"\n")
		+ TEXT("   Part=\"/Script/SorvanTests.TestPart'/Game/Missing/Holder.Holder:Kept'\"\n")
		+ TEXT("End Object\n")
		+ TEXT("Begin Object Class=/Script/Nowhere.Missing Name=\"Stray\"\n")
		+ TEXT("End Object\n")
		+ TEXT("End Package\n");
	const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));

	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	// The capture surrounds only the load, to collect its warnings.
	UPackage* Package = LoadPackage(nullptr, *PackageName, LOAD_None);
	GLog->RemoveOutputDevice(&Log);
	ASSERT_NE(Package, nullptr);
	const UTestThing* Holder = FindObject<UTestThing>(Package, TEXT("Holder"));
	ASSERT_NE(Holder, nullptr);
	EXPECT_EQ(Holder->Count, 5);
	// The reference to the left-out InnerA reads as null.
	EXPECT_EQ(Holder->Target, nullptr);
	ASSERT_NE(Holder->Part.Get(), nullptr);
	EXPECT_TEXT_EQ(Holder->Part->GetName(), TEXT("Kept"));
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Missing/Holder.Holder:InnerA")), nullptr);
	// Deeper's class exists, but Deeper goes with its left-out outer.
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Missing/Holder.Holder:InnerA.Deeper")), nullptr);
	EXPECT_EQ(FindObject<UObject>(Package, TEXT("Stray")), nullptr);
	FString Warnings;
	// All captured lines are joined, so each warning can be searched for.
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		Warnings += Line.Text + TEXT("\n");
	}
	EXPECT_TEXT_CONTAINS(Warnings, TEXT("Unknown class /Game/Gone/WBP_Gone.WBP_Gone_C (object InnerA)"));
	EXPECT_TEXT_CONTAINS(Warnings, TEXT("Unknown class /Script/Nowhere.Missing (object Stray)"));
}

// A package file that is a link, and temporary names taken by links planted beside it: the save
// replaces the link with the package and writes nothing where any link points.
TEST_F(PackageTest, SavingWritesThroughNoLink)
{
	namespace Hostile = SorvanTestHostileFiles;
	// A file outside the project, whose text must survive a save made through links that point at
	// it.
	const std::string Outside = SorvanTestTempDir::MakeUnique("sorvan-objects-outside");
	const std::string Victim = Outside + "/victim.txt";
	Hostile::MakeSparse(Victim, 0);
	{
		FILE* Out = fopen(Victim.c_str(), "w");
		fputs("keep me", Out);
		fclose(Out);
	}
	UPackage* Package = CreatePackage(TEXT("/Game/Linked/Asset"));
	UTestThing* Asset = NewObject<UTestThing>(Package, TEXT("Asset"), RF_Public | RF_Standalone);
	Asset->Count = 3;
	const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
	const std::string Folder = TCHAR_TO_UTF8(*FPaths::GetPath(File));
	// The package file's path is made a link to Victim.
	ASSERT_TRUE(Hostile::MakeLink(Victim, TCHAR_TO_UTF8(*File)));
	// The next temporary names of this process, each taken by a link out.
	const FString Probe = SafeFile::MakeTemporaryName();
	const std::string ProbeText = TCHAR_TO_UTF8(*Probe);
	// Reads where this process's temporary name counter stands. For a probe named
	// .save-<pid>-7.tmp, atoi reads 7 after the last dash and Next is 8, so links take the names
	// for 8 through 12.
	const int32 Next = std::atoi(ProbeText.c_str() + ProbeText.rfind('-') + 1) + 1;
	for (int32 Counter = Next; Counter < Next + 5; ++Counter)
	{
		ASSERT_TRUE(Hostile::MakeLink(Victim, Folder + "/" + std::string(TCHAR_TO_UTF8(*FString::Printf(TEXT(".save-%d-%d.tmp"), int32(getpid()), Counter)))));
	}
	// The save must still succeed.
	ASSERT_TRUE(Save(Package, Asset));
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *File));
	EXPECT_TRUE(Saved.StartsWith(TEXT("Begin Package")));
	struct stat Info;
	// lstat does not follow links, so a regular file here means the link itself was replaced.
	ASSERT_EQ(lstat(TCHAR_TO_UTF8(*File), &Info), 0);
	EXPECT_TRUE(S_ISREG(Info.st_mode));
	FString Kept;
	FFileHelper::LoadFileToString(Kept, *FString(UTF8_TO_TCHAR(Victim.c_str())));
	// Victim keeps its text: nothing was written through any link.
	EXPECT_TEXT_EQ(Kept, TEXT("keep me"));
	SorvanTestTempDir::RemoveTree(Outside);
}

namespace
{
	/** The temporary files a save left in Folder. */
	TArray<FString> TemporaryFilesIn(const FString& Folder)
	{
		TArray<FString> Found;
		TArray<FSafeFolderEntry> Entries;
		SafeFile::ListFolder(Folder, Entries);
		for (const FSafeFolderEntry& Entry : Entries)
		{
			// Keeps only the names SafeFile recognises as its temporary ones.
			if (SafeFile::IsTemporaryName(Entry.Name))
			{
				Found.Add(Entry.Name);
			}
		}
		return Found;
	}
}

// Saves inside a batch put nothing at the package files until the batch commits: each file then
// holds the old package or the new one. A file that cannot be put in place is named, its package
// is dirty again, and no temporary file stays behind.
TEST_F(PackageTest, SavesOfABatchReplaceTheirFilesTogetherAtItsCommit)
{
	UPackage* First = CreatePackage(TEXT("/Game/Batch/First"));
	UTestThing* FirstAsset = NewObject<UTestThing>(First, TEXT("First"), RF_Public | RF_Standalone);
	UPackage* Second = CreatePackage(TEXT("/Game/Batch/Second"));
	UTestThing* SecondAsset = NewObject<UTestThing>(Second, TEXT("Second"), RF_Public | RF_Standalone);
	FString FirstFile;
	FString SecondFile;
	// First is saved before the batch, so an old file exists; Second has never been saved.
	ASSERT_TRUE(Save(First, FirstAsset, &FirstFile));
	FString OldFirst;
	ASSERT_TRUE(FFileHelper::LoadFileToString(OldFirst, *FirstFile));
	const FString Folder = FPaths::GetPath(FirstFile);

	FirstAsset->Count = 41;
	SecondAsset->Count = 42;
	TArray<FString> Failures;
	{
		// The batch is live for this scope; saves inside it write temporary files only.
		UE::SavePackage::FSaveBatch Batch;
		ASSERT_TRUE(Save(First, FirstAsset));
		ASSERT_TRUE(Save(Second, SecondAsset, &SecondFile));
		FString Before;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Before, *FirstFile));
		EXPECT_TEXT_EQ(Before, OldFirst) << "the old file stands until the commit";
		// Second's file does not exist before the commit.
		EXPECT_FALSE(IFileManager::Get().FileExists(*SecondFile));
		// One temporary file for each save of the batch.
		EXPECT_EQ(TemporaryFilesIn(Folder).Num(), 2);
		// Commit returns one message for each file that could not be put in place.
		Failures = Batch.Commit();
	}
	EXPECT_EQ(Failures.Num(), 0);
	FString FirstText;
	FString SecondText;
	ASSERT_TRUE(FFileHelper::LoadFileToString(FirstText, *FirstFile));
	ASSERT_TRUE(FFileHelper::LoadFileToString(SecondText, *SecondFile));
	EXPECT_TEXT_CONTAINS(FirstText, TEXT("   Count=41\n"));
	EXPECT_TEXT_CONTAINS(SecondText, TEXT("   Count=42\n"));
	EXPECT_TEXT_EQ(TemporaryFilesIn(Folder), TArray<FString>());

	// A folder that takes the second file's name before the commit keeps it from its place.
	FirstAsset->Count = 51;
	SecondAsset->Count = 52;
	{
		UE::SavePackage::FSaveBatch Batch;
		ASSERT_TRUE(Save(First, FirstAsset));
		ASSERT_TRUE(Save(Second, SecondAsset));
		// Second's path becomes a folder holding another entry, so the new file cannot replace it.
		ASSERT_TRUE(IFileManager::Get().Delete(*SecondFile));
		ASSERT_TRUE(IFileManager::Get().MakeDirectory(*(SecondFile + TEXT("/Inside")), true));
		Failures = Batch.Commit();
	}
	ASSERT_EQ(Failures.Num(), 1);
	// The message names the file, then gives the reason after a colon.
	EXPECT_TRUE(Failures[0].StartsWith(TEXT("Cannot write ") + SecondFile + TEXT(": "), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Failures[0]);
	// The package whose file failed is dirty again; First, put in place, is clean.
	EXPECT_TRUE(Second->IsDirty());
	EXPECT_FALSE(First->IsDirty());
	ASSERT_TRUE(FFileHelper::LoadFileToString(FirstText, *FirstFile));
	EXPECT_TEXT_CONTAINS(FirstText, TEXT("   Count=51\n"));
	// The failed file's temporary one is removed as well.
	EXPECT_TEXT_EQ(TemporaryFilesIn(Folder), TArray<FString>());

	// Nothing saved after a file that could not be put in place goes in place: it may need that file.
	IFileManager::Get().DeleteDirectory(*SecondFile, false, true);
	// Second's path is cleared and given known text, taken from First's current file, which must
	// still be there after the next batch fails.
	FString SecondBefore;
	FFileHelper::LoadFileToString(SecondBefore, *FirstFile);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(SecondBefore, *SecondFile));
	FirstAsset->Count = 61;
	{
		UE::SavePackage::FSaveBatch Batch;
		ASSERT_TRUE(Save(First, FirstAsset));
		ASSERT_TRUE(Save(Second, SecondAsset));
		// This time First's path is blocked; First was saved first in the batch, so Second is held
		// back too.
		ASSERT_TRUE(IFileManager::Get().Delete(*FirstFile));
		ASSERT_TRUE(IFileManager::Get().MakeDirectory(*(FirstFile + TEXT("/Inside")), true));
		Failures = Batch.Commit();
	}
	ASSERT_EQ(Failures.Num(), 2);
	// The second failure gives as its reason that an earlier file failed.
	EXPECT_TEXT_EQ(Failures[1], TEXT("Cannot write ") + SecondFile + TEXT(": not put in place, as an earlier file of the same save could not be"));
	EXPECT_TRUE(First->IsDirty() && Second->IsDirty());
	ASSERT_TRUE(FFileHelper::LoadFileToString(SecondText, *SecondFile));
	EXPECT_TEXT_EQ(SecondText, SecondBefore);
	EXPECT_TEXT_EQ(TemporaryFilesIn(Folder), TArray<FString>());
	// Removes the folder that blocked First's path.
	IFileManager::Get().DeleteDirectory(*FirstFile, false, true);

	// A batch left without its commit commits as it closes.
	{
		UE::SavePackage::FSaveBatch Batch;
		// The batch leaves scope without Commit; closing it commits, writing the Count of 52 that
		// SecondAsset has held since before.
		ASSERT_TRUE(Save(Second, SecondAsset));
	}
	ASSERT_TRUE(FFileHelper::LoadFileToString(SecondText, *SecondFile));
	EXPECT_TEXT_CONTAINS(SecondText, TEXT("   Count=52\n"));
}

// A folder of the project that is a link out of it: a save into it, or below it, is refused with an
// error naming the link, and writes nothing where it points; a package file there is not read, for the
// same reason.
TEST_F(PackageTest, NoPackageIsSavedOrReadThroughALinkedFolderOfTheProject)
{
	namespace Hostile = SorvanTestHostileFiles;
	// The project folder is set to the temporary project so that link checks cover its folders; it
	// is restored at the end.
	const FString PreviousProject = FPaths::ProjectDir();
	FPaths::SetProjectDir(ProjectDir);
	const std::string Outside = SorvanTestTempDir::MakeUnique("sorvan-objects-outside");
	const std::string Link = std::string(TCHAR_TO_UTF8(*ProjectDir)) + "Content/Ext";
	IFileManager::Get().MakeDirectory(*(ProjectDir + TEXT("Content")), true);
	// Content/Ext becomes a link to the outside folder.
	ASSERT_TRUE(Hostile::MakeLink(Outside, Link));
	// One package directly in the linked folder, and one in a folder below it.
	for (const TCHAR* Name : {TEXT("/Game/Ext/Asset"), TEXT("/Game/Ext/Deeper/Asset")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Name));
		UPackage* Package = CreatePackage(Name);
		UTestThing* Asset = NewObject<UTestThing>(Package, TEXT("Asset"), RF_Public | RF_Standalone);
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		EXPECT_FALSE(Save(Package, Asset));
		GLog->RemoveOutputDevice(&Log);
		FString Said;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			Said += Line.Text + TEXT("\n");
		}
		// The logged error names the link.
		EXPECT_TEXT_CONTAINS(Said, UTF8_TO_TCHAR((Link + " is a link").c_str()));
		Asset->ClearFlags(RF_Standalone | RF_Public);
	}
	// Nothing was created in the outside folder, not even a subfolder.
	EXPECT_TRUE(std::filesystem::is_empty(Outside));

	// A batch looks at each folder once: one that turns into a link after its first file is still not written through.
	{
		// Content/Turned is made by the first save, then swapped for a link while the same batch
		// is still open.
		const std::string Turned = std::string(TCHAR_TO_UTF8(*ProjectDir)) + "Content/Turned";
		UPackage* First = CreatePackage(TEXT("/Game/Turned/First"));
		UTestThing* FirstAsset = NewObject<UTestThing>(First, TEXT("First"), RF_Public | RF_Standalone);
		UPackage* Second = CreatePackage(TEXT("/Game/Turned/Second"));
		UTestThing* SecondAsset = NewObject<UTestThing>(Second, TEXT("Second"), RF_Public | RF_Standalone);
		UE::SavePackage::FSaveBatch Batch;
		ASSERT_TRUE(Save(First, FirstAsset));
		// The real folder is moved aside, and a link takes its name.
		std::filesystem::rename(Turned, Turned + "Away");
		ASSERT_TRUE(Hostile::MakeLink(Outside, Turned));
		// The second save, into the folder that is now a link, fails.
		EXPECT_FALSE(Save(Second, SecondAsset));
		// Whatever the commit puts in place, nothing may reach the outside folder, as checked
		// after the block.
		Batch.Commit();
		FirstAsset->ClearFlags(RF_Standalone | RF_Public);
		SecondAsset->ClearFlags(RF_Standalone | RF_Public);
	}
	EXPECT_TRUE(std::filesystem::is_empty(Outside));

	// A package file put there by hand is not read either.
	{
		// A package file placed straight into the outside folder, reachable as /Game/Ext/Planted
		// through the link.
		FILE* Out = fopen((Outside + "/Planted.uasset").c_str(), "w");
		fputs("Begin Package\nEnd Package\n", Out);
		fclose(Out);
	}
	// The problem reported for the package names the link.
	EXPECT_TEXT_CONTAINS(GetPackageFileProblem(TEXT("/Game/Ext/Planted")), UTF8_TO_TCHAR((Link + " is a link").c_str()));
	// Loading refuses the file as well.
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/Game/Ext/Planted"), LOAD_NoWarn | LOAD_Quiet), nullptr);
	FPaths::SetProjectDir(PreviousProject);
	SorvanTestTempDir::RemoveTree(Outside);
}
