#include "AssetTestWorld.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Assets/SorvanixHeaderOutline.h"

#include "SorvanTestHostileFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace
{
	const TCHAR* const ActorHeader =
		TEXT("#pragma once\n")
		TEXT("DECLARE_LOG_CATEGORY_EXTERN(LogMyGame, Log, All);\n")
		TEXT("DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnHealthChanged, float, NewHealth);\n")
		TEXT("UCLASS()\n")
		TEXT("class AMyActor : public AActor\n")
		TEXT("{\n")
		TEXT("\t/** Health left. */\n")
		TEXT("\tUPROPERTY(EditAnywhere)\n")
		TEXT("\tfloat Health;\n")
		TEXT("\t// a line comment\n")
		TEXT("\tUFUNCTION(BlueprintCallable)\n")
		TEXT("\n")
		TEXT("\n")
		TEXT("\tvoid Fire();\n")
		TEXT("\tUFUNCTION(BlueprintCallable,\n")
		TEXT("\t\tCategory=Combat)\n")
		TEXT("\tvoid Reload();\n")
		TEXT("\tUFUNCTION()\n")
		TEXT("\tvoid Tick()\n")
		TEXT("\t{\n")
		TEXT("\t}\n")
		TEXT("};\n")
		TEXT("UENUM()\n")
		TEXT("enum class EMode : uint8\n")
		TEXT("{\n")
		TEXT("};\n");

	/** The project's and engine's source folders of the test world, with files inside and outside them. */
	void EnsureSourceTree()
	{
		static bool bDone = false;
		if (bDone)
		{
			return;
		}
		bDone = true;
		const FString Project = AssetTest::ProjectDir();
		const FString Engine = FPaths::EngineDir();
		const auto Write = [](const FString& Path, const FString& Text) { ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path)); };
		Write(Project / TEXT("Source/MyGame/MyActor.h"), ActorHeader);
		Write(Project / TEXT("Source/MyGame/MyActor.cpp"), TEXT("#include \"MyActor.h\"\n"));
		Write(Project / TEXT("Source/MyGame/MyActor.generated.h"), TEXT("#pragma once\n"));
		Write(Project / TEXT("Source/MyGame/Notes.txt"), TEXT("not source\n"));
		Write(Project / TEXT("Source/MyGame/Empty.h"), FString());
		Write(Project / TEXT("SourceOld/Secret.h"), TEXT("secret\n"));
		Write(Project / TEXT("Plugins/Tools/Source/ToolThing.h"), TEXT("#pragma once\n"));
		Write(Engine / TEXT("Source/Runtime/Engine/GameActor.h"), TEXT("#pragma once\n"));
		Write(Engine / TEXT("Source/Developer/Hidden/DevActor.h"), TEXT("#pragma once\n"));
		symlink(TCHAR_TO_UTF8(*(Project / TEXT("SourceOld/Secret.h"))), TCHAR_TO_UTF8(*(Project / TEXT("Source/MyGame/Linked.h"))));
		// A folder link out with a ".." after it, beside a file of the same name inside; and a second name of a file outside.
		Write(Project / TEXT("SourceOld/Deep/Inner/Other.h"), TEXT("other\n"));
		Write(Project / TEXT("SourceOld/Deep/Twin.h"), TEXT("outside twin\n"));
		Write(Project / TEXT("Source/MyGame/Twin.h"), TEXT("inside twin\n"));
		symlink(TCHAR_TO_UTF8(*(Project / TEXT("SourceOld/Deep/Inner"))), TCHAR_TO_UTF8(*(Project / TEXT("Source/MyGame/Away"))));
		link(TCHAR_TO_UTF8(*(Project / TEXT("SourceOld/Secret.h"))), TCHAR_TO_UTF8(*(Project / TEXT("Source/MyGame/Hard.h"))));
	}

	SorvanTestHandlers::FReply ReadSource(const FString& Body)
	{
		EnsureSourceTree();
		return AssetTest::Call(&FSorvanixModule::HandleReadSource, Body);
	}

	TEST(SourceReading, FindListsMatchingSourceFilesRelativeToTheScopesFolder)
	{
		const SorvanTestHandlers::FReply Project = ReadSource(TEXT(R"({"mode":"find","pattern":"My*"})"));
		EXPECT_TEXT_EQ(Project.DataText(TEXT("result")),
			TEXT("Found 2 files matching \"My*\" in project:\n\nSource/MyGame/MyActor.cpp (21 bytes)\nSource/MyGame/MyActor.h (450 bytes)\n"));

		const SorvanTestHandlers::FReply Plugins = ReadSource(TEXT(R"({"mode":"find","scope":"plugins","pattern":"*Thing.h"})"));
		EXPECT_TEXT_CONTAINS(Plugins.DataText(TEXT("result")), TEXT("../Project/Plugins/Tools/Source/ToolThing.h"));

		const SorvanTestHandlers::FReply Engine = ReadSource(TEXT(R"({"mode":"Find","scope":"Engine","pattern":"*Actor.h","limit":-3})"));
		EXPECT_EQ(int32(Engine.Data()->GetNumberField(TEXT("total"))), 1) << "Developer is readable but never listed";
		EXPECT_TEXT_EQ(Engine.DataText(TEXT("result")), TEXT("Found 1 files matching \"*Actor.h\" in Engine:\n\nSource/Runtime/Engine/GameActor.h (13 bytes)\n"));

		const SorvanTestHandlers::FReply Linked = ReadSource(TEXT(R"({"mode":"find","pattern":"Linked*"})"));
		EXPECT_TEXT_EQ(Linked.DataText(TEXT("result")), TEXT("No files matching \"Linked*\" found in project scope.")) << "a link out of the source folders is not listed";

		const SorvanTestHandlers::FReply Game = ReadSource(TEXT(R"({"mode":"find","scope":"game","pattern":"*.h"})"));
		EXPECT_TEXT_EQ(Game.DataText(TEXT("result")), TEXT("No files matching \"*.h\" found in game scope."));
	}

	TEST(SourceReading, FindRefusesPatternsThatMatchEverything)
	{
		for (const TCHAR* Pattern : {TEXT(" * "), TEXT("**"), TEXT("*.*"), TEXT("")})
		{
			const SorvanTestHandlers::FReply Reply = ReadSource(FString::Printf(TEXT(R"({"mode":"find","pattern":"%s"})"), Pattern));
			EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("PATTERN_TOO_BROAD")) << TCHAR_TO_UTF8(Pattern);
		}
	}

	TEST(SourceReading, RawShowsANumberedWindow)
	{
		const SorvanTestHandlers::FReply Window = ReadSource(TEXT(R"({"mode":"RAW","file":"MyGame/MyActor.h","offset":3,"limit":2})"));
		EXPECT_TEXT_EQ(Window.DataText(TEXT("result")), TEXT("// MyActor.h (26 lines) \u2014 showing lines 4-5\n\n4: UCLASS()\n5: class AMyActor : public AActor\n"));
		EXPECT_TRUE(Window.Data()->GetBoolField(TEXT("truncated")));

		const SorvanTestHandlers::FReply Beyond = ReadSource(TEXT(R"({"mode":"raw","file":"Source/MyGame/MyActor.h","offset":99})"));
		EXPECT_TEXT_EQ(Beyond.DataText(TEXT("result")), TEXT("// MyActor.h (26 lines) \u2014 showing lines 26-26\n\n26: };\n"));

		const SorvanTestHandlers::FReply Empty = ReadSource(TEXT(R"({"mode":"raw","file":"MyGame/Empty.h"})"));
		EXPECT_TEXT_EQ(Empty.DataText(TEXT("result")), TEXT("// Empty.h (0 lines) \u2014 showing lines 1-0\n\n"));
		EXPECT_FALSE(Empty.Data()->GetBoolField(TEXT("truncated")));

		const SorvanTestHandlers::FReply Generated = ReadSource(TEXT(R"({"mode":"raw","file":"MyGame/MyActor.generated.h"})"));
		EXPECT_EQ(Generated.Status, 200);
	}

	struct FRefusedCase
	{
		const char* Label;
		FString File;
		const TCHAR* Code;
	};

	TEST(SourceReading, RefusesFilesOutsideTheSourceFolders)
	{
		const FString Project = AssetTest::ProjectDir();
		const FRefusedCase Cases[] = {
			{"ClimbingOut", TEXT("../SourceOld/Secret.h"), TEXT("ACCESS_DENIED")},
			{"SiblingWithTheSamePrefix", Project / TEXT("SourceOld/Secret.h"), TEXT("ACCESS_DENIED")},
			{"SymlinkOut", TEXT("MyGame/Linked.h"), TEXT("ACCESS_DENIED")},
			{"DotDotAfterAFolderLinkOut", TEXT("MyGame/Away/../Twin.h"), TEXT("ACCESS_DENIED")},
			{"HardLinkOut", TEXT("MyGame/Hard.h"), TEXT("ACCESS_DENIED")},
			{"TrailingSlashAfterAFile", TEXT("MyGame/Twin.h/"), TEXT("FILE_NOT_FOUND")},
			{"DotAfterAFile", TEXT("MyGame/Twin.h/."), TEXT("FILE_NOT_FOUND")},
			{"MissingFile", TEXT("../Nowhere/Secret.h"), TEXT("FILE_NOT_FOUND")},
			{"OtherExtension", TEXT("MyGame/Notes.txt"), TEXT("FILE_NOT_FOUND")},
			{"NoFile", FString(), TEXT("FILE_NOT_FOUND")},
		};
		for (const FRefusedCase& Case : Cases)
		{
			const SorvanTestHandlers::FReply Reply = ReadSource(FString::Printf(TEXT(R"({"mode":"raw","file":"%s"})"), *Case.File));
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code) << Case.Label;
			EXPECT_EQ(Reply.Status, FString(Case.Code) == TEXT("ACCESS_DENIED") ? 403 : 404) << Case.Label;
		}
	}

	TEST(HeaderOutline, ListsTheReflectedDeclarationsBySection)
	{
		const SorvanTestHandlers::FReply Reply = ReadSource(TEXT(R"({"file":"MyGame/MyActor.h"})"));
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("result")),
			TEXT("// MyActor.h (26 lines)\n")
			TEXT("// class AMyActor : public AActor\n")
			TEXT("\n=== PROPERTIES (1) ===\n\n")
			TEXT("\t/** Health left. */\n[L8] UPROPERTY(EditAnywhere)\nfloat Health;\n\n")
			TEXT("\n=== FUNCTIONS (3) ===\n\n")
			TEXT("[L11] UFUNCTION(BlueprintCallable)\nvoid Fire();\n\n")
			TEXT("[L15] UFUNCTION(BlueprintCallable, Category=Combat)\nCategory=Combat) void Reload();\n\n")
			TEXT("[L18] UFUNCTION()\nvoid Tick()\n\n")
			TEXT("\n=== DELEGATES (1) ===\n\n")
			TEXT("[L3] DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnHealthChanged, float, NewHealth);\n\n")
			TEXT("\n=== ENUMS (1) ===\n\n")
			TEXT("[L23] UENUM() enum class EMode : uint8\nenum class EMode : uint8\n\n"));
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("total_declarations"))), 7);
	}

	TEST(HeaderOutline, QueryKeepsMatchesAndCountsMembersOnly)
	{
		const SorvanTestHandlers::FReply Reply = ReadSource(TEXT(R"({"file":"MyGame/MyActor.h","query":"HEALTH"})"));
		const FString Result = Reply.DataText(TEXT("result"));
		EXPECT_TEXT_CONTAINS(Result, TEXT("// Filtered by \"HEALTH\" (2 matches)\n"));
		EXPECT_TEXT_CONTAINS(Result, TEXT("=== PROPERTIES (1) ==="));
		EXPECT_TEXT_CONTAINS(Result, TEXT("=== DELEGATES (1) ==="));
	}

	TEST(HeaderOutline, CutsAtTheLimitWithANote)
	{
		TArray<FString> Lines;
		for (int32 Index = 0; Index < 250; ++Index)
		{
			Lines.Add(TEXT("UPROPERTY()"));
			Lines.Add(FString::Printf(TEXT("int32 Value%d;"), Index));
		}
		ASSERT_TRUE(FFileHelper::SaveStringArrayToFile(Lines, *(AssetTest::ProjectDir() / TEXT("Source/MyGame/Many.h"))));
		const SorvanTestHandlers::FReply Reply = ReadSource(TEXT(R"({"file":"MyGame/Many.h"})"));
		EXPECT_TRUE(Reply.DataText(TEXT("result")).EndsWith(TEXT("\n... truncated (200 of 250 declarations shown). Use 'query' to filter.\n"), ESearchCase::CaseSensitive));
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("total_declarations"))), 250);
	}

	TEST(HeaderOutline, StatementAndCommentRules)
	{
		const TArray<FString> Lines = {TEXT("/**"), TEXT(" * Doc."), TEXT(" */"), TEXT(""), TEXT("UPROPERTY()"), TEXT("void Tick()"), TEXT("{"), TEXT("}")};
		EXPECT_TEXT_EQ(SorvanixHeaderOutline::FindDocComment(Lines, 4), TEXT("/**\n * Doc.\n */"));
		EXPECT_TEXT_EQ(SorvanixHeaderOutline::CollectStatement(Lines, 5, 5), TEXT("void Tick()"));
		EXPECT_TEXT_EQ(SorvanixHeaderOutline::FindDocComment({TEXT("// line"), TEXT("UPROPERTY()")}, 1), FString());
		TArray<FHeaderDecl> Decls;
		SorvanixHeaderOutline::ExtractHeaderOutline({TEXT("class Plain {};")}, Decls, FString());
		EXPECT_TEXT_EQ(SorvanixHeaderOutline::FormatHeaderOutline(Decls, TEXT("/x/Plain.h"), 1, FString()), TEXT("// Plain.h (1 lines)\n"));
	}

	/**
	 * A header far larger than any real one (9 MiB of short lines with every kind of line end, a
	 * CR LF pair split by a read block's edge, a line of 40,000 bytes, a property at the start and one
	 * past the outline's window), and its lines as the engine's whole-file reader splits them.
	 */
	struct FLargeHeader
	{
		FString Path;
		TArray<FString> Lines;
		int64 Size = 0;
	};

	const FLargeHeader& GetLargeHeader()
	{
		static FLargeHeader Header;
		if (!Header.Path.IsEmpty())
		{
			return Header;
		}
		EnsureSourceTree();
		std::string Text = "\xEF\xBB\xBF#pragma once\n/** Early one. */\nUPROPERTY(EditAnywhere)\nfloat Early;\n";
		Text += "// long " + std::string(40000, 'x') + "\n";
		const char* const Ends[] = {"\n", "\r\n", "\r"};
		for (int32 Index = 0; Text.size() < 9u * 1024u * 1024u; ++Index)
		{
			Text += "int32 Value" + std::to_string(Index) + " = " + std::to_string(Index) + ";" + Ends[Index % 3];
		}
		// Moves the first CR LF at or after the 1 MiB mark so that its CR ends the first read block.
		const size_t Pair = Text.find("\r\n", 1024 * 1024 - 200);
		Text.insert(Pair, std::string(1024 * 1024 - 1 - Pair, 'y'));
		Text += "UPROPERTY()\nfloat Late;\n// no line end";
		Header.Path = AssetTest::ProjectDir() / TEXT("Source/MyGame/Huge.h");
		FFileHelper::SaveArrayToFile(TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size())), *Header.Path);
		FFileHelper::LoadFileToStringArray(Header.Lines, *Header.Path);
		Header.Size = static_cast<int64>(Text.size());
		return Header;
	}

	/**
	 * The heading of a large file's raw window: a window that ends before the file's end is read no
	 * further, so its count is the lines up to its end, a lower bound; one that reaches the end counts all.
	 */
	FString LargeWindowHeading(const TCHAR* Name, int64 Size, int32 Count, int32 Shown, int32 End)
	{
		return End < Count ? FString::Printf(TEXT("// %s (%lld bytes, at least %d lines) \u2014 showing lines %d-%d\n\n"), Name, Size, End, Shown + 1, End)
						   : FString::Printf(TEXT("// %s (%d lines) \u2014 showing lines %d-%d\n\n"), Name, Count, Shown + 1, End);
	}

	// A file past the whole-read limit is walked, not loaded, and only as far as the window: "raw"
	// shows the same numbered lines as a whole read would (across a read block's edge too), says the
	// file's size and where to go on, and cuts a line longer than it keeps.
	TEST(SourceReading, RawWindowOfAHugeFileMatchesTheWholeFile)
	{
		const FLargeHeader& Header = GetLargeHeader();
		const int32 Count = Header.Lines.Num();
		int32 Boundary = 0;
		while (!Header.Lines[Boundary].StartsWith(TEXT("int32 Value")) || !Header.Lines[Boundary].Contains(TEXT("yyyy")))
		{
			++Boundary;
		}
		for (const int32 Offset : {0, 3, Boundary - 2, Count - 3, Count + 50})
		{
			SCOPED_TRACE(Offset);
			const SorvanTestHandlers::FReply Reply = ReadSource(FString::Printf(TEXT(R"({"mode":"raw","file":"MyGame/Huge.h","offset":%d,"limit":5})"), Offset));
			const int32 Shown = FMath::Min(Offset, Count - 1);
			const int32 End = FMath::Min(Shown + 5, Count);
			FString Expected = LargeWindowHeading(TEXT("Huge.h"), Header.Size, Count, Shown, End);
			for (int32 Index = Shown; Index < End; ++Index)
			{
				Expected += FString::Printf(TEXT("%d: %s\n"), Index + 1, Header.Lines[Index].Len() > 20000 ? *(Header.Lines[Index].Left(16384) + TEXT(" [line cut after 16384 bytes]")) : *Header.Lines[Index]);
			}
			EXPECT_TEXT_EQ(Reply.DataText(TEXT("result")), Expected);
			EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("total_lines"))), End < Count ? End : Count);
			EXPECT_EQ(int64(Reply.Data()->GetNumberField(TEXT("file_size"))), Header.Size);
			EXPECT_EQ(Reply.Data()->GetBoolField(TEXT("truncated")), End < Count);
			EXPECT_EQ(Reply.Data()->HasField(TEXT("next_offset")), End < Count);
		}
	}

	// The outline of a file past the whole-read limit covers its first part and says how far it got,
	// how large the file is and how to read the rest.
	TEST(SourceReading, OutlineOfAHugeFileCoversItsBeginningAndSaysSo)
	{
		const FLargeHeader& Header = GetLargeHeader();
		const SorvanTestHandlers::FReply Reply = ReadSource(TEXT(R"({"file":"MyGame/Huge.h"})"));
		const FString Text = Reply.DataText(TEXT("result"));
		EXPECT_TRUE(Text.StartsWith(FString::Printf(TEXT("// Huge.h (%d lines)\n"), Header.Lines.Num()), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Text.Left(200));
		EXPECT_TEXT_CONTAINS(Text, TEXT("float Early;"));
		EXPECT_FALSE(Text.Contains(TEXT("float Late;")));
		EXPECT_TEXT_CONTAINS(Text, FString::Printf(TEXT(" of %d (the file is %lld bytes). Read further with mode \"raw\", \"offset\": "), Header.Lines.Num(), Header.Size));
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("total_lines"))), Header.Lines.Num());
		EXPECT_EQ(int64(Reply.Data()->GetNumberField(TEXT("file_size"))), Header.Size);
	}

	/** How a test writes a header's text to disk. */
	enum class EHeaderEncoding
	{
		Utf8WithMark,
		Utf16LittleEndian,
		Utf16BigEndian,
	};

	int64 EncodedBytes(const FString& Text, EHeaderEncoding Encoding)
	{
		return Encoding == EHeaderEncoding::Utf8WithMark ? FTCHARToUTF8(*Text, Text.Len()).Length() : int64(Text.Len()) * 2;
	}

	TArray<uint8> Encode(const FString& Text, EHeaderEncoding Encoding)
	{
		TArray<uint8> Bytes;
		if (Encoding == EHeaderEncoding::Utf8WithMark)
		{
			const FTCHARToUTF8 Utf8(*Text, Text.Len());
			Bytes = {0xEF, 0xBB, 0xBF};
			Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
			return Bytes;
		}
		const bool bBigEndian = Encoding == EHeaderEncoding::Utf16BigEndian;
		Bytes = bBigEndian ? TArray<uint8>{0xFE, 0xFF} : TArray<uint8>{0xFF, 0xFE};
		for (const TCHAR Unit : Text)
		{
			const uint8 High = uint8(uint16(Unit) >> 8);
			const uint8 Low = uint8(uint16(Unit) & 0xFF);
			Bytes.Add(bBigEndian ? High : Low);
			Bytes.Add(bBigEndian ? Low : High);
		}
		return Bytes;
	}

	/**
	 * A header past the whole-read limit in the given encoding: a line of 20,000 characters outside the
	 * basic plane (a long line's cut would fall inside one), characters whose UTF-16 units hold the
	 * bytes of "\r" and "\n", every kind of line end, a CR LF pair split by the first read block's edge
	 * and a last line without an end; and its lines as the engine's whole-file reader decodes them.
	 */
	FLargeHeader MakeEncodedHeader(EHeaderEncoding Encoding, const TCHAR* Name)
	{
		const int64 UnitBytes = Encoding == EHeaderEncoding::Utf8WithMark ? 1 : 2;
		const FString Smile = TEXT("\U0001F600");
		FString Long = TEXT("a");
		for (int32 Index = 0; Index < 20000; ++Index)
		{
			Long += Smile;
		}
		FString Text = TEXT("#pragma once\n/** Early one. */\nUPROPERTY(EditAnywhere)\nfloat Early;\n") + Long + TEXT("\n");
		int64 Bytes = EncodedBytes(Text, Encoding);
		const TCHAR* const Ends[] = {TEXT("\n"), TEXT("\r\n"), TEXT("\r")};
		int32 Index = 0;
		for (; Bytes < 1024 * 1024 - 400; ++Index)
		{
			const FString Line = FString::Printf(TEXT("int32 Value%d = %d;%s"), Index, Index, Ends[Index % 3]);
			Text += Line;
			Bytes += EncodedBytes(Line, Encoding);
		}
		// Pads a line so that its CR is the first read block's last unit and its LF the next block's first.
		const FString Pad = TEXT("int32 Pad = 0; //");
		const int64 PadUnits = (1024 * 1024 - UnitBytes - Bytes - EncodedBytes(Pad, Encoding)) / UnitBytes;
		Text += Pad + FString::ChrN(int32(PadUnits), TEXT('y')) + TEXT("\r\n");
		Bytes += EncodedBytes(Pad, Encoding) + PadUnits * UnitBytes + 2 * UnitBytes;
		for (; Bytes < 9 * 1024 * 1024; ++Index)
		{
			const FString Line = FString::Printf(TEXT("int32 Value%d = %d; // \u0A0D\u0D0A\u0A0A%s"), Index, Index, Ends[Index % 3]);
			Text += Line;
			Bytes += EncodedBytes(Line, Encoding);
		}
		Text += TEXT("UPROPERTY()\nfloat Late;\n// no line end \u0D0D");
		FLargeHeader Header;
		Header.Path = AssetTest::ProjectDir() / TEXT("Source/MyGame") / Name;
		const TArray<uint8> File = Encode(Text, Encoding);
		FFileHelper::SaveArrayToFile(File, *Header.Path);
		FFileHelper::LoadFileToStringArray(Header.Lines, *Header.Path);
		Header.Size = File.Num();
		return Header;
	}

	// A walked file is read in the encoding its byte-order mark names, as a whole read would be: the
	// same lines at the same numbers in UTF-8 and in UTF-16 of either byte order, and a long line cut
	// at a character's start, the cut saying how many of the file's bytes are shown.
	TEST(SourceReading, RawWindowOfAHugeFileIsReadInItsEncoding)
	{
		EnsureSourceTree();
		struct FCase
		{
			EHeaderEncoding Encoding;
			const TCHAR* Name;
			/** The long line's kept part: one "a" and 4,095 characters of two UTF-16 units (four UTF-8 bytes). */
			int32 KeptBytes;
		};
		const FCase Cases[] = {
			{EHeaderEncoding::Utf8WithMark, TEXT("HugeUtf8.h"), 16381},
			{EHeaderEncoding::Utf16LittleEndian, TEXT("HugeUtf16.h"), 16382},
			{EHeaderEncoding::Utf16BigEndian, TEXT("HugeUtf16Big.h"), 16382},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
			const FLargeHeader Header = MakeEncodedHeader(Case.Encoding, Case.Name);
			const int32 Count = Header.Lines.Num();
			const int32 Boundary = Header.Lines.IndexOfByPredicate([](const FString& Line) { return Line.StartsWith(TEXT("int32 Pad = 0;")); });
			ASSERT_GT(Boundary, 0);
			for (const int32 Offset : {2, Boundary - 2, Boundary + 400, Count - 3, Count + 50})
			{
				SCOPED_TRACE(Offset);
				const SorvanTestHandlers::FReply Reply = ReadSource(FString::Printf(TEXT(R"({"mode":"raw","file":"MyGame/%s","offset":%d,"limit":5})"), Case.Name, Offset));
				const int32 Shown = FMath::Min(Offset, Count - 1);
				const int32 End = FMath::Min(Shown + 5, Count);
				FString Expected = LargeWindowHeading(Case.Name, Header.Size, Count, Shown, End);
				for (int32 Index = Shown; Index < End; ++Index)
				{
					const FString& Line = Header.Lines[Index];
					Expected += FString::Printf(TEXT("%d: %s\n"), Index + 1,
						Line.Len() > 20000 ? *FString::Printf(TEXT("%s [line cut after %d bytes]"), *Line.Left(8191), Case.KeptBytes) : *Line);
				}
				EXPECT_TEXT_EQ(Reply.DataText(TEXT("result")), Expected);
				EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("total_lines"))), End < Count ? End : Count);
				EXPECT_EQ(int64(Reply.Data()->GetNumberField(TEXT("file_size"))), Header.Size);
			}
			const SorvanTestHandlers::FReply Outline = ReadSource(FString::Printf(TEXT(R"({"file":"MyGame/%s"})"), Case.Name));
			EXPECT_TEXT_CONTAINS(Outline.DataText(TEXT("result")), TEXT("float Early;"));
			EXPECT_EQ(int32(Outline.Data()->GetNumberField(TEXT("total_lines"))), Count);
			IFileManager::Get().Delete(*Header.Path);
		}
	}

	// A file far larger than any request may walk (sparse, 20 GB): "raw" shows the window it asks for
	// from the start and says the count is a lower bound; a window past the walked part, and the
	// outline, are refused with the size. A FIFO in a source file's place is not found, not waited on.
	TEST(SourceReading, AFileLargerThanAReadMayWalkIsReadOnlyWhereTheWindowIs)
	{
		namespace Hostile = SorvanTestHostileFiles;
		EnsureSourceTree();
		const FString Path = AssetTest::ProjectDir() / TEXT("Source/MyGame/Sparse.h");
		const std::string Native = TCHAR_TO_UTF8(*Path);
		std::ofstream(Native, std::ios::binary) << "#pragma once\nint32 A;\nint32 B;\nint32 C;\n";
		constexpr long long Size = 20ll * 1024 * 1024 * 1024;
		ASSERT_EQ(::truncate(Native.c_str(), Size), 0);

		const SorvanTestHandlers::FReply Window = ReadSource(TEXT(R"({"mode":"raw","file":"MyGame/Sparse.h","offset":1,"limit":2})"));
		EXPECT_TEXT_EQ(Window.DataText(TEXT("result")), TEXT("// Sparse.h (21474836480 bytes, at least 3 lines) \u2014 showing lines 2-3\n\n2: int32 A;\n3: int32 B;\n"));
		EXPECT_EQ(int32(Window.Data()->GetNumberField(TEXT("total_lines"))), 3);
		EXPECT_TRUE(Window.Data()->GetBoolField(TEXT("truncated")));
		EXPECT_EQ(int32(Window.Data()->GetNumberField(TEXT("next_offset"))), 3);
		EXPECT_EQ(int64(Window.Data()->GetNumberField(TEXT("file_size"))), Size);

		const SorvanTestHandlers::FReply Far = ReadSource(TEXT(R"({"mode":"raw","file":"MyGame/Sparse.h","offset":100,"limit":2})"));
		EXPECT_EQ(Far.Status, 413);
		EXPECT_TEXT_EQ(Far.ErrorCode(), TEXT("FILE_TOO_LARGE"));
		EXPECT_TEXT_EQ(Far.ErrorMessage(), TEXT("Sparse.h is 21474836480 bytes; line 101 does not begin within its first 67108864 bytes, the most a read walks"));

		const SorvanTestHandlers::FReply Outline = ReadSource(TEXT(R"({"file":"MyGame/Sparse.h"})"));
		EXPECT_EQ(Outline.Status, 413);
		EXPECT_TEXT_EQ(Outline.ErrorCode(), TEXT("FILE_TOO_LARGE"));
		EXPECT_TEXT_EQ(Outline.ErrorMessage(), TEXT("Sparse.h is 21474836480 bytes; an outline is made of files up to 67108864 bytes"));
		IFileManager::Get().Delete(*Path);

		const std::string Fifo = TCHAR_TO_UTF8(*(AssetTest::ProjectDir() / TEXT("Source/MyGame/Fifo.h")));
		ASSERT_TRUE(Hostile::MakeFifo(Fifo));
		const Hostile::FFifoUnblocker Unblocker(Fifo);
		for (const TCHAR* Body : {TEXT(R"({"mode":"raw","file":"MyGame/Fifo.h"})"), TEXT(R"({"file":"MyGame/Fifo.h"})")})
		{
			EXPECT_TEXT_EQ(ReadSource(Body).ErrorCode(), TEXT("FILE_NOT_FOUND"));
		}
		::unlink(Fifo.c_str());
	}
}
