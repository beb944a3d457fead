#include "PlatformTestFolder.h"

#include "Misc/App.h"
#include "Misc/Paths.h"

#include <unistd.h>

namespace
{
	struct FTextCase
	{
		const char* Input;
		const char* Expected;
	};

	FString T(const char* Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8));
	}
}

TEST(FPathsTest, CombineJoinsWithOneSeparator)
{
	EXPECT_EQ(ToStd(FPaths::Combine(TEXT("a"), TEXT("b"))), "a/b");
	EXPECT_EQ(ToStd(FPaths::Combine(TEXT("a/"), TEXT("b"))), "a/b");
	EXPECT_EQ(ToStd(FPaths::Combine(TEXT("a\\"), TEXT("b"))), "a\\b");
	EXPECT_EQ(ToStd(FPaths::Combine(TEXT(""), TEXT("b"))), "b");
	EXPECT_EQ(ToStd(FPaths::Combine(FString(TEXT("/r")), TEXT(""), T("п"), FString(TEXT("y.txt")))), "/r/п/y.txt");
}

TEST(FPathsTest, SplitsPathsIntoTheirParts)
{
	struct FCase
	{
		const char* Input;
		const char* Path;
		const char* Clean;
		const char* Base;
		const char* Extension;
		const char* Leaf;
	};
	const FCase Cases[] = {
		{"/a/b/c.txt", "/a/b", "c.txt", "c", "txt", "c.txt"},
		{"/a/b.d/файл.tar.gz", "/a/b.d", "файл.tar.gz", "файл.tar", "gz", "файл.tar.gz"},
		{"a.b/c", "a.b", "c", "c", "", "c"},
		{"c.txt", "", "c.txt", "c", "txt", "c.txt"},
		{"a\\b\\c.md", "a\\b", "c.md", "c", "md", "c.md"},
		{"/a/b/", "/a/b", "", "", "", "b"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Input);
		const FString Input = T(Case.Input);
		EXPECT_EQ(ToStd(FPaths::GetPath(Input)), Case.Path);
		EXPECT_EQ(ToStd(FPaths::GetCleanFilename(Input)), Case.Clean);
		EXPECT_EQ(ToStd(FPaths::GetBaseFilename(Input)), Case.Base);
		EXPECT_EQ(ToStd(FPaths::GetExtension(Input)), Case.Extension);
		EXPECT_EQ(ToStd(FPaths::GetPathLeaf(Input)), Case.Leaf);
	}
	EXPECT_EQ(ToStd(FPaths::GetExtension(TEXT("x/y.tar.gz"), true)), ".gz");
	EXPECT_EQ(ToStd(FPaths::GetBaseFilename(TEXT("/a/b/c.tar.gz"), false)), "/a/b/c.tar");

	FString PathPart, NamePart, ExtensionPart;
	FPaths::Split(TEXT("/p/q/name.ext"), PathPart, NamePart, ExtensionPart);
	EXPECT_EQ(ToStd(PathPart + TEXT("|") + NamePart + TEXT("|") + ExtensionPart), "/p/q|name|ext");
}

TEST(FPathsTest, ChangesAndSetsExtensions)
{
	EXPECT_EQ(ToStd(FPaths::ChangeExtension(TEXT("a/b.txt"), TEXT("md"))), "a/b.md");
	EXPECT_EQ(ToStd(FPaths::ChangeExtension(TEXT("a/b.txt"), TEXT(".md"))), "a/b.md");
	EXPECT_EQ(ToStd(FPaths::ChangeExtension(TEXT("a/b.txt"), TEXT(""))), "a/b");
	EXPECT_EQ(ToStd(FPaths::ChangeExtension(TEXT("a.d/b"), TEXT("md"))), "a.d/b");
	EXPECT_EQ(ToStd(FPaths::SetExtension(TEXT("a.d/b"), TEXT("md"))), "a.d/b.md");
	EXPECT_EQ(ToStd(FPaths::SetExtension(TEXT("a/b.txt"), TEXT(".md"))), "a/b.md");
}

TEST(FPathsTest, NormalizesAndCollapses)
{
	const FTextCase Collapse[] = {
		{"a/./b/../c", "a/c"},
		{"/a/b/../../c/", "/c/"},
		{"./x", "x"},
		{"/a/b/..", "/a"},
		{"/Ü/./ß/../файл", "/Ü/файл"},
	};
	for (const FTextCase& Case : Collapse)
	{
		SCOPED_TRACE(Case.Input);
		FString Path = T(Case.Input);
		EXPECT_TRUE(FPaths::CollapseRelativeDirectories(Path));
		EXPECT_EQ(ToStd(Path), Case.Expected);
	}
	for (const char* Above : {"../a", "/..", "a/../../b"})
	{
		SCOPED_TRACE(Above);
		FString Path = T(Above);
		EXPECT_FALSE(FPaths::CollapseRelativeDirectories(Path));
		EXPECT_EQ(ToStd(Path), Above);
	}

	FString File = TEXT("a\\b\\c.txt");
	FPaths::NormalizeFilename(File);
	EXPECT_EQ(ToStd(File), "a/b/c.txt");
	FString Dir = TEXT("a\\b\\");
	FPaths::NormalizeDirectoryName(Dir);
	EXPECT_EQ(ToStd(Dir), "a/b");
	FString Root = TEXT("/");
	FPaths::NormalizeDirectoryName(Root);
	EXPECT_EQ(ToStd(Root), "/");
	FString Doubled = TEXT("/a//b///c");
	FPaths::RemoveDuplicateSlashes(Doubled);
	EXPECT_EQ(ToStd(Doubled), "/a/b/c");
}

TEST(FPathsTest, RelativeAndFullPaths)
{
	EXPECT_TRUE(FPaths::IsRelative(TEXT("")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT("a/b")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT(".sorvan")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("/a")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("C:/a")));

	EXPECT_EQ(ToStd(FPaths::ConvertRelativePathToFull(TEXT("/r/s"), TEXT("../t/./u"))), "/r/t/u");
	EXPECT_EQ(ToStd(FPaths::ConvertRelativePathToFull(TEXT("/r/s"), TEXT("/abs\\x/../y"))), "/abs/y");

	// Relative paths are taken from the current folder, as the file layer resolves them.
	char Current[4096];
	ASSERT_NE(getcwd(Current, sizeof(Current)), nullptr);
	EXPECT_EQ(ToStd(FPaths::ConvertRelativePathToFull(TEXT("sub/file.txt"))), std::string(Current) + "/sub/file.txt");

	EXPECT_TRUE(FPaths::IsSamePath(TEXT("/a/b/"), TEXT("/a/x/../b")));
	EXPECT_FALSE(FPaths::IsSamePath(TEXT("/a/b"), TEXT("/a/B")));
}

TEST(FPathsTest, MakesPathsRelativeToAFolder)
{
	struct FCase
	{
		const char* Path;
		const char* RelativeTo;
		const char* Expected;
	};
	const FCase Cases[] = {
		{"/a/b/c/d.txt", "/a/b/", "c/d.txt"},
		{"/a/b/c.txt", "/a/b/other.txt", "c.txt"},
		{"/a/x/y.txt", "/a/b/c/", "../../x/y.txt"},
		{"/a/Ü/ф.txt", "/a/б/", "../Ü/ф.txt"},
		{"/a/bc/d", "/a/b/", "../bc/d"},
		{"/a/b/sub/", "/a/b/", "sub/"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		FString Path = T(Case.Path);
		EXPECT_TRUE(FPaths::MakePathRelativeTo(Path, *T(Case.RelativeTo)));
		EXPECT_EQ(ToStd(Path), Case.Expected);
	}
}

TEST(FPathsTest, WellKnownFoldersFollowTheHostHooks)
{
	FPaths::SetEngineDir(TEXT("/opt/eng/Engine"));
	EXPECT_EQ(ToStd(FPaths::EngineDir()), "/opt/eng/Engine/");
	EXPECT_EQ(ToStd(FPaths::EngineContentDir()), "/opt/eng/Engine/Content/");
	EXPECT_EQ(ToStd(FPaths::EnginePluginsDir()), "/opt/eng/Engine/Plugins/");
	EXPECT_EQ(ToStd(FPaths::RootDir()), "/opt/eng/");

	FPaths::SetProjectFilePath(T("/work/Проект/Demo.uproject"));
	EXPECT_EQ(ToStd(FPaths::ProjectDir()), "/work/Проект/");
	EXPECT_EQ(ToStd(FPaths::GetProjectFilePath()), "/work/Проект/Demo.uproject");
	EXPECT_EQ(ToStd(FApp::GetProjectName()), "Demo");
	FApp::SetProjectName(TEXT("Other"));
	EXPECT_EQ(ToStd(FApp::GetProjectName()), "Other");
	FApp::SetProjectName(TEXT(""));

	FPaths::SetProjectDir(TEXT("/p/q"));
	EXPECT_EQ(ToStd(FPaths::ProjectDir()), "/p/q/");
	EXPECT_EQ(ToStd(FPaths::ProjectContentDir()), "/p/q/Content/");
	EXPECT_EQ(ToStd(FPaths::ProjectSavedDir()), "/p/q/Saved/");
	EXPECT_EQ(ToStd(FPaths::ProjectLogDir()), "/p/q/Saved/Logs/");
	EXPECT_EQ(ToStd(FPaths::ProjectIntermediateDir()), "/p/q/Intermediate/");
	EXPECT_EQ(ToStd(FPaths::ProjectConfigDir()), "/p/q/Config/");
	EXPECT_EQ(ToStd(FPaths::ProjectPluginsDir()), "/p/q/Plugins/");
}

using FPathsDiskTest = FPlatformTestFolder;

TEST_F(FPathsDiskTest, PresenceTellsFilesFromFolders)
{
	WriteRaw("папка/файл.txt", Bytes("x"));
	EXPECT_TRUE(FPaths::FileExists(Path("папка/файл.txt")));
	EXPECT_FALSE(FPaths::FileExists(Path("папка")));
	EXPECT_TRUE(FPaths::DirectoryExists(Path("папка")));
	EXPECT_FALSE(FPaths::DirectoryExists(Path("папка/файл.txt")));
	EXPECT_FALSE(FPaths::FileExists(TEXT("")));
}
