/*
 * Checks FPaths on plain and non-ASCII paths: joining, splitting into parts, changing extensions,
 * collapsing "." and "..", normalizing separators, converting between relative and full paths,
 * making one path relative to another, and the well-known folders derived from engine and project
 * roots. Most tests are pure string checks driven by tables, with SCOPED_TRACE naming the failing
 * input. The setters used in WellKnownFoldersFollowTheHostHooks change process-wide state.
 * FPathsDiskTest reuses the temp-folder fixture to test existence against a real tree.
 */
#include "PlatformTestFolder.h"

#include "Misc/App.h"
#include "Misc/Paths.h"

#include <unistd.h>

namespace
{
	// Input and expected output for table-driven rewrites.
	struct FTextCase
	{
		const char* Input;
		const char* Expected;
	};
}

TEST(FPathsTest, CombineJoinsWithOneSeparator)
{
	EXPECT_EQ(ToUtf8(FPaths::Combine(TEXT("a"), TEXT("b"))), "a/b");
	// One separator is added only when the left part does not already end in one. A trailing
	// backslash counts and is kept as it is.
	EXPECT_EQ(ToUtf8(FPaths::Combine(TEXT("a/"), TEXT("b"))), "a/b");
	EXPECT_EQ(ToUtf8(FPaths::Combine(TEXT("a\\"), TEXT("b"))), "a\\b");
	EXPECT_EQ(ToUtf8(FPaths::Combine(TEXT(""), TEXT("b"))), "b");
	// Empty parts are skipped: "/r", "", "п", "y.txt" gives "/r/п/y.txt".
	EXPECT_EQ(ToUtf8(FPaths::Combine(FString(TEXT("/r")), TEXT(""), FromUtf8("п"), FString(TEXT("y.txt")))), "/r/п/y.txt");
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
	// A dot in a folder name ("a.b/c") is no extension, backslashes separate like slashes, and a
	// trailing slash leaves name, base and extension empty while the leaf is still "b".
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
		const FString Input = FromUtf8(Case.Input);
		EXPECT_EQ(ToUtf8(FPaths::GetPath(Input)), Case.Path);
		EXPECT_EQ(ToUtf8(FPaths::GetCleanFilename(Input)), Case.Clean);
		EXPECT_EQ(ToUtf8(FPaths::GetBaseFilename(Input)), Case.Base);
		EXPECT_EQ(ToUtf8(FPaths::GetExtension(Input)), Case.Extension);
		EXPECT_EQ(ToUtf8(FPaths::GetPathLeaf(Input)), Case.Leaf);
	}
	// Only the last extension is taken; true includes its dot.
	EXPECT_EQ(ToUtf8(FPaths::GetExtension(TEXT("x/y.tar.gz"), true)), ".gz");
	// With false the folder part is kept: "/a/b/c.tar".
	EXPECT_EQ(ToUtf8(FPaths::GetBaseFilename(TEXT("/a/b/c.tar.gz"), false)), "/a/b/c.tar");

	FString PathPart, NamePart, ExtensionPart;
	FPaths::Split(TEXT("/p/q/name.ext"), PathPart, NamePart, ExtensionPart);
	// The path has no trailing slash, the name has no extension, and the extension has no dot.
	EXPECT_EQ(ToUtf8(PathPart + TEXT("|") + NamePart + TEXT("|") + ExtensionPart), "/p/q|name|ext");
}

TEST(FPathsTest, ChangesAndSetsExtensions)
{
	EXPECT_EQ(ToUtf8(FPaths::ChangeExtension(TEXT("a/b.txt"), TEXT("md"))), "a/b.md");
	EXPECT_EQ(ToUtf8(FPaths::ChangeExtension(TEXT("a/b.txt"), TEXT(".md"))), "a/b.md");
	EXPECT_EQ(ToUtf8(FPaths::ChangeExtension(TEXT("a/b.txt"), TEXT(""))), "a/b");
	// ChangeExtension only replaces an existing extension; "a.d/b" has none, so it stays.
	// SetExtension appends one instead.
	EXPECT_EQ(ToUtf8(FPaths::ChangeExtension(TEXT("a.d/b"), TEXT("md"))), "a.d/b");
	EXPECT_EQ(ToUtf8(FPaths::SetExtension(TEXT("a.d/b"), TEXT("md"))), "a.d/b.md");
	EXPECT_EQ(ToUtf8(FPaths::SetExtension(TEXT("a/b.txt"), TEXT(".md"))), "a/b.md");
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
		FString Path = FromUtf8(Case.Input);
		// Returns true and rewrites in place; a trailing slash survives ("/c/").
		EXPECT_TRUE(FPaths::CollapseRelativeDirectories(Path));
		EXPECT_EQ(ToUtf8(Path), Case.Expected);
	}
	for (const char* Above : {"../a", "/..", "a/../../b"})
	{
		SCOPED_TRACE(Above);
		FString Path = FromUtf8(Above);
		// Climbing above the start returns false and leaves the text untouched.
		EXPECT_FALSE(FPaths::CollapseRelativeDirectories(Path));
		EXPECT_EQ(ToUtf8(Path), Above);
	}

	FString File = TEXT("a\\b\\c.txt");
	FPaths::NormalizeFilename(File);
	EXPECT_EQ(ToUtf8(File), "a/b/c.txt");
	FString Dir = TEXT("a\\b\\");
	FPaths::NormalizeDirectoryName(Dir);
	EXPECT_EQ(ToUtf8(Dir), "a/b");
	FString Root = TEXT("/");
	FPaths::NormalizeDirectoryName(Root);
	// The root keeps its slash, while other directories lose their trailing one.
	EXPECT_EQ(ToUtf8(Root), "/");
	FString Doubled = TEXT("/a//b///c");
	FPaths::RemoveDuplicateSlashes(Doubled);
	EXPECT_EQ(ToUtf8(Doubled), "/a/b/c");
}

TEST(FPathsTest, RelativeAndFullPaths)
{
	EXPECT_TRUE(FPaths::IsRelative(TEXT("")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT("a/b")));
	EXPECT_TRUE(FPaths::IsRelative(TEXT(".sorvan")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("/a")));
	EXPECT_FALSE(FPaths::IsRelative(TEXT("C:/a")));

	// "/r/s" plus "../t/./u" collapses to "/r/t/u".
	EXPECT_EQ(ToUtf8(FPaths::ConvertRelativePathToFull(TEXT("/r/s"), TEXT("../t/./u"))), "/r/t/u");
	// An absolute second path replaces the base; backslashes become slashes before collapsing.
	EXPECT_EQ(ToUtf8(FPaths::ConvertRelativePathToFull(TEXT("/r/s"), TEXT("/abs\\x/../y"))), "/abs/y");

	// Relative paths are taken from the current folder, as the file layer resolves them.
	char Current[4096];
	ASSERT_NE(getcwd(Current, sizeof(Current)), nullptr);
	EXPECT_EQ(ToUtf8(FPaths::ConvertRelativePathToFull(TEXT("sub/file.txt"))), std::string(Current) + "/sub/file.txt");

	// Trailing slashes and ".." are resolved before comparing, but letter case still matters.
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
	// A base without a trailing slash is a file, so its folder is used. Prefixes match whole
	// components only: "/a/bc/d" against "/a/b/" gives "../bc/d", not "c/d".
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
		FString Path = FromUtf8(Case.Path);
		EXPECT_TRUE(FPaths::MakePathRelativeTo(Path, *FromUtf8(Case.RelativeTo)));
		EXPECT_EQ(ToUtf8(Path), Case.Expected);
	}
}

TEST(FPathsTest, WellKnownFoldersFollowTheHostHooks)
{
	FPaths::SetEngineDir(TEXT("/opt/eng/Engine"));
	// The engine folder gains a trailing slash, and RootDir is its parent.
	EXPECT_EQ(ToUtf8(FPaths::EngineDir()), "/opt/eng/Engine/");
	EXPECT_EQ(ToUtf8(FPaths::EngineContentDir()), "/opt/eng/Engine/Content/");
	EXPECT_EQ(ToUtf8(FPaths::EnginePluginsDir()), "/opt/eng/Engine/Plugins/");
	EXPECT_EQ(ToUtf8(FPaths::RootDir()), "/opt/eng/");

	FPaths::SetProjectFilePath(FromUtf8("/work/Проект/Demo.uproject"));
	EXPECT_EQ(ToUtf8(FPaths::ProjectDir()), "/work/Проект/");
	EXPECT_EQ(ToUtf8(FPaths::GetProjectFilePath()), "/work/Проект/Demo.uproject");
	// The project name comes from the project file's base name until SetProjectName overrides it.
	EXPECT_EQ(ToUtf8(FApp::GetProjectName()), "Demo");
	FApp::SetProjectName(TEXT("Other"));
	EXPECT_EQ(ToUtf8(FApp::GetProjectName()), "Other");
	FApp::SetProjectName(TEXT(""));

	FPaths::SetProjectDir(TEXT("/p/q"));
	// SetProjectDir replaces the folder taken from the project file, and every project subfolder
	// follows it.
	EXPECT_EQ(ToUtf8(FPaths::ProjectDir()), "/p/q/");
	EXPECT_EQ(ToUtf8(FPaths::ProjectContentDir()), "/p/q/Content/");
	EXPECT_EQ(ToUtf8(FPaths::ProjectSavedDir()), "/p/q/Saved/");
	EXPECT_EQ(ToUtf8(FPaths::ProjectLogDir()), "/p/q/Saved/Logs/");
	EXPECT_EQ(ToUtf8(FPaths::ProjectIntermediateDir()), "/p/q/Intermediate/");
	EXPECT_EQ(ToUtf8(FPaths::ProjectConfigDir()), "/p/q/Config/");
	EXPECT_EQ(ToUtf8(FPaths::ProjectPluginsDir()), "/p/q/Plugins/");
}

using FPathsDiskTest = FPlatformTestFolder;

TEST_F(FPathsDiskTest, PresenceTellsFilesFromFolders)
{
	WriteRaw("папка/файл.txt", Bytes("x"));
	EXPECT_TRUE(FPaths::FileExists(Path("папка/файл.txt")));
	// FileExists is false for a folder, and DirectoryExists is false for a file.
	EXPECT_FALSE(FPaths::FileExists(Path("папка")));
	EXPECT_TRUE(FPaths::DirectoryExists(Path("папка")));
	EXPECT_FALSE(FPaths::DirectoryExists(Path("папка/файл.txt")));
	EXPECT_FALSE(FPaths::FileExists(TEXT("")));
}
