#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixHeaderOutline.h"
#include "Shell/SorvanixModule.h"
#include "Misc/SafeFile.h"

#include <string>

namespace
{
	constexpr int32 DefaultWindowLimit = 200;
	constexpr int32 MaxWindowLimit = 500;
	/**
	 * Files up to this size are read whole. A larger one is walked in blocks: "raw" keeps only its
	 * window, the outline covers the lines within this many bytes from the start, and both count
	 * every line without holding them.
	 */
	constexpr int64 WholeReadMaxBytes = 8 * 1024 * 1024;
	/**
	 * No request walks further into a file than this, so that none holds the game thread long
	 * whatever the file's size: a larger file has no outline, and its "raw" windows reach only the
	 * lines that begin within these bytes, its line count then being a lower bound.
	 */
	constexpr int64 MaxWalkedBytes = 64 * 1024 * 1024;
	constexpr int64 ScanBlockBytes = 1024 * 1024;
	/** A line of a walked file is kept up to this many bytes; the rest is counted, not kept. */
	constexpr int32 MaxKeptLineBytes = 16 * 1024;

	FString GetProjectSourceDir() { return FPaths::Combine(FPaths::ProjectDir(), TEXT("Source")); }
	FString GetProjectPluginsDir() { return FPaths::Combine(FPaths::ProjectDir(), TEXT("Plugins")); }
	FString GetEngineSourceDir() { return FPaths::Combine(FPaths::EngineDir(), TEXT("Source")); }
	FString GetEnginePluginsDir() { return FPaths::Combine(FPaths::EngineDir(), TEXT("Plugins")); }

	/** Folders of enabled plugins that live outside the engine's and the project's plugin folders (a plugin search path of its own). */
	TArray<FString> GetOtherPluginDirs()
	{
		TArray<FString> Dirs;
		const FString EnginePlugins = FPaths::ConvertRelativePathToFull(GetEnginePluginsDir()) + TEXT("/");
		const FString ProjectPlugins = FPaths::ConvertRelativePathToFull(GetProjectPluginsDir()) + TEXT("/");
		for (const TSharedRef<IPlugin>& Plugin : IPluginManager::Get().GetEnabledPlugins())
		{
			const FString Base = FPaths::ConvertRelativePathToFull(Plugin->GetBaseDir());
			if (!Base.IsEmpty() && !Base.StartsWith(EnginePlugins, ESearchCase::CaseSensitive) && !Base.StartsWith(ProjectPlugins, ESearchCase::CaseSensitive))
			{
				Dirs.AddUnique(Base);
			}
		}
		return Dirs;
	}

	/** The engine's Runtime and Editor source, where they exist; the whole source folder of an engine laid out otherwise. */
	TArray<FString> GetEngineSearchFolders()
	{
		TArray<FString> Folders;
		for (const TCHAR* Part : {TEXT("Runtime"), TEXT("Editor")})
		{
			const FString Folder = FPaths::Combine(GetEngineSourceDir(), Part);
			if (FPaths::DirectoryExists(Folder))
			{
				Folders.Add(Folder);
			}
		}
		if (Folders.IsEmpty())
		{
			Folders.Add(GetEngineSourceDir());
		}
		return Folders;
	}

	/** A folder with exactly one trailing "/", as relative paths are made against. */
	FString AsFolder(FString Folder)
	{
		while (Folder.EndsWith(TEXT("/")))
		{
			Folder.LeftChopInline(1);
		}
		return Folder + TEXT("/");
	}

	bool HasAllowedSourceExtension(const FString& Path)
	{
		for (const FString& Extension : FSorvanixModule::GetAllowedSourceExtensions())
		{
			if (Path.EndsWith(Extension))
			{
				return true;
			}
		}
		return false;
	}

	/** The scope's folders: searched by "find", and the bases tried for a relative file. */
	struct FSourceScope
	{
		TArray<FString> SearchFolders;
		TArray<FString> FileBases;
		FString PrintRelativeTo;
	};

	FSourceScope GetScope(const FString& Scope)
	{
		FSourceScope Result;
		const bool bAll = Scope.IsEmpty();
		if (bAll || Scope == TEXT("project"))
		{
			Result.FileBases.Append({GetProjectSourceDir(), FPaths::ProjectDir()});
		}
		if (bAll || Scope == TEXT("engine"))
		{
			Result.FileBases.Append({GetEngineSourceDir(), FPaths::EngineDir()});
		}
		if (bAll || Scope == TEXT("plugins"))
		{
			// The engine folder too: "find" prints plugin files relative to it.
			Result.FileBases.Append({GetEnginePluginsDir(), GetProjectPluginsDir(), FPaths::EngineDir()});
		}
		if (Scope == TEXT("project"))
		{
			Result.SearchFolders = {GetProjectSourceDir()};
			Result.PrintRelativeTo = AsFolder(FPaths::ProjectDir());
		}
		else if (Scope == TEXT("engine"))
		{
			Result.SearchFolders = GetEngineSearchFolders();
			Result.PrintRelativeTo = AsFolder(FPaths::EngineDir());
		}
		else if (Scope == TEXT("plugins"))
		{
			Result.SearchFolders = {GetEnginePluginsDir(), GetProjectPluginsDir()};
			Result.SearchFolders.Append(GetOtherPluginDirs());
			Result.PrintRelativeTo = AsFolder(FPaths::EngineDir());
		}
		return Result;
	}

	/**
	 * The real path of the source file a request names (links and ".." resolved as the kernel
	 * resolves them), or empty: what is checked and read later is that file, never the text asked for.
	 */
	FString ResolvePathForScope(const FString& File, const FString& Scope)
	{
		auto Existing = [](const FString& Candidate)
		{
			const FString Real = SafeFile::RealPath(Candidate);
			return !Real.IsEmpty() && FPaths::FileExists(Real) && HasAllowedSourceExtension(Real) ? Real : FString();
		};
		if (!FPaths::IsRelative(File))
		{
			return Existing(File);
		}
		for (const FString& Base : GetScope(Scope).FileBases)
		{
			const FString Found = Existing(FPaths::Combine(Base, File));
			if (!Found.IsEmpty())
			{
				return Found;
			}
		}
		return FString();
	}

	/**
	 * The source root a file lies in, or empty: readable only inside one, by real paths (links
	 * resolved), the root followed by a separator, exact case. Reads are confined to that root.
	 */
	FString SourceRootHolding(const FString& Path)
	{
		TArray<FString> Roots = {GetProjectSourceDir(), GetEngineSourceDir(), GetEnginePluginsDir(), GetProjectPluginsDir()};
		Roots.Append(GetOtherPluginDirs());
		const FString* Root = Roots.FindByPredicate([&Path](const FString& Candidate) { return SafeFile::IsInside(Path, Candidate); });
		return Root != nullptr ? *Root : FString();
	}

	bool IsTooBroad(const FString& Pattern)
	{
		const FString Trimmed = Pattern.TrimStartAndEnd();
		return Trimmed.IsEmpty() || Trimmed == TEXT("*") || Trimmed == TEXT("*.*") || Trimmed == TEXT("**");
	}

	TArray<FString> FindSourceFiles(const FSourceScope& Scope, const FString& Pattern)
	{
		TArray<FString> Kept;
		for (const FString& Folder : Scope.SearchFolders)
		{
			if (!FPaths::DirectoryExists(Folder))
			{
				continue;
			}
			TArray<FString> Found;
			IFileManager::Get().FindFilesRecursive(Found, *Folder, *Pattern, true, false);
			for (FString& Path : Found)
			{
				// A link that leads out of the allowed folders is not listed, as reading it is refused.
				if (HasAllowedSourceExtension(Path) && !Path.Contains(TEXT(".generated.")) && !SourceRootHolding(Path).IsEmpty())
				{
					Kept.Add(MoveTemp(Path));
				}
			}
		}
		Kept.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		return Kept;
	}

	TSharedPtr<FJsonObject> RunFind(const TSharedPtr<FJsonObject>& Args, const FString& Scope)
	{
		const FString Pattern = SorvanixAssetArgs::GetText(Args, TEXT("pattern"));
		const int32 Default = Scope == TEXT("engine") ? 20 : 50;
		const int32 Asked = SorvanixAssetArgs::GetWholeNumber(Args, TEXT("limit"));
		const int32 Limit = Asked == 0 ? Default : FMath::Max(FMath::Min(Asked, Default), 1);
		const FSourceScope Folders = GetScope(Scope);
		TArray<FString> Paths = FindSourceFiles(Folders, Pattern);
		const int32 Total = Paths.Num();
		if (Total > Limit)
		{
			Paths.SetNum(Limit);
		}
		FString Text;
		if (Total == 0)
		{
			Text = FString::Printf(TEXT("No files matching \"%s\" found in %s scope."), *Pattern, *Scope);
		}
		else
		{
			Text = Total <= Limit ? FString::Printf(TEXT("Found %d files matching \"%s\" in %s:\n\n"), Total, *Pattern, *Scope)
								  : FString::Printf(TEXT("Found %d files matching \"%s\" in %s (showing first %d):\n\n"), Total, *Pattern, *Scope, Limit);
			for (const FString& Path : Paths)
			{
				FString Shown = Path;
				FPaths::MakePathRelativeTo(Shown, *Folders.PrintRelativeTo);
				const int64 Size = IFileManager::Get().FileSize(*Path);
				Text += Size >= 0 ? FString::Printf(TEXT("%s (%lld bytes)\n"), *Shown, Size) : FString::Printf(TEXT("%s\n"), *Shown);
			}
		}
		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("result"), Text);
		Data->SetNumberField(TEXT("count"), Paths.Num());
		Data->SetNumberField(TEXT("total"), Total);
		return Data;
	}

	/** How a source file's text is stored, told by its byte-order mark as the engine's file reader tells it. */
	enum class ESourceEncoding : uint8
	{
		Utf8,
		Utf16LittleEndian,
		Utf16BigEndian,
	};

	/**
	 * One line of a walked file as it was kept: its code units (UTF-8 bytes, or UTF-16 units for a
	 * UTF-16 file), at most MaxKeptLineBytes of the file's bytes and never ending inside a character,
	 * whether more of it was left out, and the byte where it begins in the file.
	 */
	struct FWalkedLine
	{
		std::string Utf8;
		std::u16string Utf16;
		bool bCut = false;
		int64 Start = 0;

		/** Bytes of the file the kept units take. */
		int64 KeptBytes() const { return static_cast<int64>(Utf8.size() + Utf16.size() * sizeof(char16_t)); }

		/** The line as shown: a cut line says how many of its bytes are shown. */
		FString ToText() const
		{
			FString Text;
			if (Utf16.empty())
			{
				const FUTF8ToTCHAR Converted(Utf8.data(), static_cast<int32>(Utf8.size()));
				Text = FString(Converted.Length(), Converted.Get());
			}
			else
			{
				Text = FString(static_cast<int32>(Utf16.size()), reinterpret_cast<const TCHAR*>(Utf16.data()));
			}
			return bCut ? Text + FString::Printf(TEXT(" [line cut after %lld bytes]"), KeptBytes()) : Text;
		}

		void Reset(int64 InStart)
		{
			Utf8.clear();
			Utf16.clear();
			bCut = false;
			Start = InStart;
		}
	};

	/** OnLine is given each line and its index; it answers false to stop the walk. */
	using FLineVisitor = TFunctionRef<bool(int32 Index, const FWalkedLine& Line)>;

	std::string& KeptUnits(FWalkedLine& Line, char) { return Line.Utf8; }
	std::u16string& KeptUnits(FWalkedLine& Line, char16_t) { return Line.Utf16; }

	/** True for a unit that carries on the character before it: a UTF-8 continuation byte or a UTF-16 low surrogate. */
	bool ContinuesCharacter(char Unit) { return (static_cast<uint8>(Unit) & 0xC0) == 0x80; }
	bool ContinuesCharacter(char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

	/** The units of a block read from the file: UTF-8 bytes as they are, UTF-16 units in the file's byte order (an odd last byte is no unit). */
	void DecodeBlock(const std::string& Bytes, ESourceEncoding, std::string& OutUnits) { OutUnits = Bytes; }
	void DecodeBlock(const std::string& Bytes, ESourceEncoding Encoding, std::u16string& OutUnits)
	{
		OutUnits.resize(Bytes.size() / 2);
		const bool bBigEndian = Encoding == ESourceEncoding::Utf16BigEndian;
		for (size_t Index = 0; Index < OutUnits.size(); ++Index)
		{
			const uint8 First = static_cast<uint8>(Bytes[2 * Index]);
			const uint8 Second = static_cast<uint8>(Bytes[2 * Index + 1]);
			OutUnits[Index] = static_cast<char16_t>(bBigEndian ? (First << 8) | Second : (Second << 8) | First);
		}
	}

	/**
	 * Adds Count units of Block from Cursor to the kept line while it has room; past the room the
	 * line is cut, and the cut moves back to the start of a character it would split.
	 */
	template <typename UnitType>
	void KeepPiece(FWalkedLine& Line, const std::basic_string<UnitType>& Block, size_t Cursor, size_t Count)
	{
		std::basic_string<UnitType>& Kept = KeptUnits(Line, UnitType());
		if (Line.bCut || Count == 0)
		{
			return;
		}
		const size_t MaxUnits = static_cast<size_t>(MaxKeptLineBytes) / sizeof(UnitType);
		const size_t Room = MaxUnits - FMath::Min(Kept.size(), MaxUnits);
		Kept.append(Block, Cursor, FMath::Min(Count, Room));
		if (Count <= Room)
		{
			return;
		}
		Line.bCut = true;
		if (ContinuesCharacter(Block[Cursor + Room]))
		{
			while (!Kept.empty() && ContinuesCharacter(Kept.back()))
			{
				Kept.pop_back();
			}
			if (!Kept.empty())
			{
				Kept.pop_back();
			}
		}
	}

	/**
	 * Walks the units from the byte BodyStart to the end in blocks, splitting lines as the engine's
	 * line reader does (at "\n", "\r" or "\r\n", a last line without an end included). Blocks hold a
	 * whole number of units, so no unit is split across two of them. Lines before FirstKept are only
	 * counted: their text is not kept.
	 */
	template <typename UnitType>
	bool WalkUnits(IFileHandle& Reader, int64 BodyStart, ESourceEncoding Encoding, int32 FirstKept, FLineVisitor OnLine)
	{
		constexpr int64 UnitBytes = static_cast<int64>(sizeof(UnitType));
		const int64 FileEnd = BodyStart + (Reader.Size() - BodyStart) / UnitBytes * UnitBytes;
		const int64 End = BodyStart + (FMath::Min(Reader.Size(), MaxWalkedBytes) - BodyStart) / UnitBytes * UnitBytes;
		if (!Reader.Seek(BodyStart))
		{
			return false;
		}
		std::string Bytes;
		std::basic_string<UnitType> Block;
		FWalkedLine Line;
		Line.Start = BodyStart;
		bool bAfterCarriageReturn = false;
		int32 Index = 0;
		for (int64 Position = BodyStart; Position < End;)
		{
			Bytes.resize(static_cast<size_t>(FMath::Min(ScanBlockBytes, End - Position)));
			if (!Reader.Read(reinterpret_cast<uint8*>(Bytes.data()), static_cast<int64>(Bytes.size())))
			{
				return false;
			}
			DecodeBlock(Bytes, Encoding, Block);
			size_t Cursor = 0;
			while (Cursor < Block.size())
			{
				if (bAfterCarriageReturn && Block[Cursor] == UnitType('\n'))
				{
					++Cursor;
					Line.Start = Position + static_cast<int64>(Cursor) * UnitBytes;
				}
				bAfterCarriageReturn = false;
				size_t LineEnd = Cursor;
				while (LineEnd < Block.size() && Block[LineEnd] != UnitType('\n') && Block[LineEnd] != UnitType('\r'))
				{
					++LineEnd;
				}
				if (Index >= FirstKept)
				{
					KeepPiece(Line, Block, Cursor, LineEnd - Cursor);
				}
				if (LineEnd == Block.size())
				{
					break;
				}
				if (!OnLine(Index++, Line))
				{
					return true;
				}
				bAfterCarriageReturn = Block[LineEnd] == UnitType('\r');
				Cursor = LineEnd + 1;
				Line.Reset(Position + static_cast<int64>(Cursor) * UnitBytes);
			}
			Position += static_cast<int64>(Bytes.size());
		}
		if (Line.Start < End)
		{
			// A line the walk's limit cuts short says so.
			Line.bCut = Line.bCut || End < FileEnd;
			OnLine(Index, Line);
		}
		return true;
	}

	/**
	 * Walks a file's lines in blocks in the encoding its byte-order mark names (UTF-16 either way
	 * round, else UTF-8, a UTF-8 mark skipped), as the engine's whole-file reader decodes it; memory
	 * stays within a block and one kept line, and the walk ends at MaxWalkedBytes. The file is read
	 * only where it lies in Root. False, with the reason in OutStatus, when the file cannot be read.
	 */
	bool WalkLines(const FString& Path, const FString& Root, int32 FirstKept, FSafeFileStatus& OutStatus, FLineVisitor OnLine)
	{
		const TUniquePtr<IFileHandle> Reader = SafeFile::OpenRead(Path, &OutStatus, Root);
		if (!Reader)
		{
			return false;
		}
		uint8 Mark[3] = {0, 0, 0};
		if (!Reader->Read(Mark, FMath::Min<int64>(3, Reader->Size())))
		{
			return false;
		}
		if (Mark[0] == 0xFF && Mark[1] == 0xFE)
		{
			return WalkUnits<char16_t>(*Reader, 2, ESourceEncoding::Utf16LittleEndian, FirstKept, OnLine);
		}
		if (Mark[0] == 0xFE && Mark[1] == 0xFF)
		{
			return WalkUnits<char16_t>(*Reader, 2, ESourceEncoding::Utf16BigEndian, FirstKept, OnLine);
		}
		const bool bUtf8Mark = Mark[0] == 0xEF && Mark[1] == 0xBB && Mark[2] == 0xBF;
		return WalkUnits<char>(*Reader, bUtf8Mark ? 3 : 0, ESourceEncoding::Utf8, FirstKept, OnLine);
	}

	/** The lines of a source file, whole or (for a large file) only those wanted, with the file's line count and size. */
	struct FSourceText
	{
		/** Line Index of the file is Lines[Index - FirstLine]. */
		TArray<FString> Lines;
		int32 FirstLine = 0;
		int32 TotalLines = 0;
		int64 FileSize = 0;
		/** True when Lines holds only part of the file. */
		bool bPartial = false;
		/** False when the walk stopped before the file's end: TotalLines is then only the lines walked. */
		bool bCounted = true;
		/** Why the file could not be read. */
		FSafeFileStatus Status;
	};

	bool ReadWhole(const FString& Path, const FString& Root, FSourceText& Out)
	{
		if (!SafeFile::LoadFileToStringArray(Out.Lines, Path, WholeReadMaxBytes, &Out.Status, Root))
		{
			return false;
		}
		Out.TotalLines = Out.Lines.Num();
		return true;
	}

	/**
	 * A large file's window of numbered lines, read no further than one line past the window: lines
	 * before it are counted, not kept, and the count is the lines walked (a lower bound) unless the
	 * walk met the file's end, where a window beyond the end shows the last line as for a whole file.
	 */
	bool ReadRawWindow(const FString& Path, const FString& Root, int32 Offset, int32 Limit, FSourceText& Out)
	{
		bool bMoreAfterWindow = false;
		const bool bRead = WalkLines(Path, Root, Offset, Out.Status, [&](int32 Index, const FWalkedLine& Line)
		{
			if (Index - Offset >= Limit)
			{
				bMoreAfterWindow = true;
				return false;
			}
			if (Index >= Offset)
			{
				Out.Lines.Add(Line.ToText());
			}
			Out.TotalLines = Index + 1;
			return true;
		});
		Out.bPartial = true;
		Out.bCounted = !bMoreAfterWindow && Out.FileSize <= MaxWalkedBytes;
		Out.FirstLine = Out.bCounted ? FMath::Max(FMath::Min(Offset, Out.TotalLines - 1), 0) : Offset;
		if (!bRead || !Out.bCounted || Offset <= Out.FirstLine || Out.TotalLines == 0)
		{
			return bRead;
		}
		return WalkLines(Path, Root, Out.FirstLine, Out.Status, [&Out](int32 Index, const FWalkedLine& Line)
		{
			if (Index < Out.FirstLine)
			{
				return true;
			}
			Out.Lines.Add(Line.ToText());
			return false;
		});
	}

	/** A large file's first WholeReadMaxBytes as lines (the outline's window), and its whole line count. */
	bool ReadOutlineWindow(const FString& Path, const FString& Root, FSourceText& Out)
	{
		const bool bRead = WalkLines(Path, Root, 0, Out.Status, [&](int32 Index, const FWalkedLine& Line)
		{
			if (Line.Start + Line.KeptBytes() <= WholeReadMaxBytes && Out.Lines.Num() == Index)
			{
				Out.Lines.Add(Line.ToText());
			}
			Out.TotalLines = Index + 1;
			return true;
		});
		Out.bPartial = true;
		return bRead;
	}

	int32 ReadWindowLimit(const TSharedPtr<FJsonObject>& Args)
	{
		const int32 Asked = SorvanixAssetArgs::GetWholeNumber(Args, TEXT("limit"));
		return Asked == 0 ? DefaultWindowLimit : FMath::Max(FMath::Min(Asked, MaxWindowLimit), 1);
	}

	int32 ReadRawOffset(const TSharedPtr<FJsonObject>& Args, int32 LineCount)
	{
		return FMath::Max(FMath::Min(SorvanixAssetArgs::GetWholeNumber(Args, TEXT("offset")), FMath::Max(0, LineCount - 1)), 0);
	}

	TSharedPtr<FJsonObject> RunRaw(const TSharedPtr<FJsonObject>& Args, const FString& Path, const FSourceText& Source)
	{
		const int32 Count = Source.TotalLines;
		const int32 Offset = Source.bPartial ? Source.FirstLine : ReadRawOffset(Args, Count);
		const int32 Limit = ReadWindowLimit(Args);
		const int32 End = int32(FMath::Min<int64>(int64(Offset) + Limit, Count));
		FString Text = Source.bCounted
			? FString::Printf(TEXT("// %s (%d lines) \u2014 showing lines %d-%d\n\n"), *FPaths::GetCleanFilename(Path), Count, Offset + 1, End)
			: FString::Printf(TEXT("// %s (%lld bytes, at least %d lines) \u2014 showing lines %d-%d\n\n"), *FPaths::GetCleanFilename(Path),
				Source.FileSize, Count, Offset + 1, End);
		for (int32 Index = Offset; Index < End; ++Index)
		{
			Text += FString::Printf(TEXT("%d: %s\n"), Index + 1, *Source.Lines[Index - Source.FirstLine]);
		}
		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("result"), Text);
		Data->SetNumberField(TEXT("total_lines"), Count);
		Data->SetNumberField(TEXT("offset"), Offset);
		Data->SetNumberField(TEXT("limit"), Limit);
		Data->SetBoolField(TEXT("truncated"), End < Count || !Source.bCounted);
		Data->SetStringField(TEXT("file_path"), Path);
		Data->SetNumberField(TEXT("file_size"), static_cast<double>(Source.FileSize));
		if (End < Count || !Source.bCounted)
		{
			// Where the next window begins.
			Data->SetNumberField(TEXT("next_offset"), End);
		}
		return Data;
	}

	TSharedPtr<FJsonObject> RunOutline(const TSharedPtr<FJsonObject>& Args, const FString& Path, const FSourceText& Source)
	{
		const TArray<FString>& Lines = Source.Lines;
		const FString Query = SorvanixAssetArgs::GetText(Args, TEXT("query"));
		TArray<FHeaderDecl> Decls;
		SorvanixHeaderOutline::ExtractHeaderOutline(Lines, Decls, Query);
		const int32 Total = Decls.Num();
		const int32 Limit = ReadWindowLimit(Args);
		if (Total > Limit)
		{
			Decls.SetNum(Limit);
		}
		FString Text = SorvanixHeaderOutline::FormatHeaderOutline(Decls, Path, Source.TotalLines, Query);
		if (Total > Limit)
		{
			Text += FString::Printf(TEXT("\n... truncated (%d of %d declarations shown). Use 'query' to filter.\n"), Limit, Total);
		}
		if (Lines.Num() < Source.TotalLines)
		{
			Text += FString::Printf(TEXT("\n... the outline covers lines 1-%d of %d (the file is %lld bytes). Read further with mode \"raw\", \"offset\": %d and \"limit\".\n"),
				Lines.Num(), Source.TotalLines, Source.FileSize, Lines.Num());
		}
		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("result"), Text);
		Data->SetNumberField(TEXT("total_declarations"), Total);
		Data->SetNumberField(TEXT("total_lines"), Source.TotalLines);
		Data->SetStringField(TEXT("file_path"), Path);
		Data->SetNumberField(TEXT("file_size"), static_cast<double>(Source.FileSize));
		return Data;
	}
}

bool FSorvanixModule::HandleReadSource(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	if (!Args.IsValid())
	{
		return true;
	}
	const FString Mode = SorvanixAssetArgs::GetTextOr(Args, TEXT("mode"), TEXT("outline"));
	const FString Scope = SorvanixAssetArgs::GetTextOr(Args, TEXT("scope"), TEXT("project")).ToLower();
	if (Mode == TEXT("find"))
	{
		if (IsTooBroad(SorvanixAssetArgs::GetText(Args, TEXT("pattern"))))
		{
			SendError(OnComplete, 400, TEXT("PATTERN_TOO_BROAD"), TEXT("Pattern matches everything; narrow it to a specific name fragment or extension."),
				{TEXT("Try patterns like '*Component.h' or 'BP_*.cpp'")});
			return true;
		}
		SendSuccess(OnComplete, RunFind(Args, SorvanixAssetArgs::GetTextOr(Args, TEXT("scope"), TEXT("project"))));
		return true;
	}

	const FString File = SorvanixAssetArgs::GetText(Args, TEXT("file"));
	const FString Path = ResolvePathForScope(File, Scope);
	if (Path.IsEmpty())
	{
		SendError(OnComplete, 404, TEXT("FILE_NOT_FOUND"), FString::Printf(TEXT("Source file not found: %s"), *File),
			{TEXT("Use read_source(mode=\"find\") to search for files first"), TEXT("Check the path is relative to Source/ (project) or Source/ (engine)")});
		return true;
	}
	const FString Root = SourceRootHolding(Path);
	if (Root.IsEmpty())
	{
		SendError(OnComplete, 403, TEXT("ACCESS_DENIED"), TEXT("File is outside allowed source directories"), {});
		return true;
	}
	const bool bRaw = Mode == TEXT("raw");
	FSourceText Source;
	Source.FileSize = IFileManager::Get().FileSize(*Path);
	if (!bRaw && Source.FileSize > MaxWalkedBytes)
	{
		SendError(OnComplete, 413, TEXT("FILE_TOO_LARGE"),
			FString::Printf(TEXT("%s is %lld bytes; an outline is made of files up to %lld bytes"), *FPaths::GetCleanFilename(Path), Source.FileSize, MaxWalkedBytes),
			{TEXT("Read it in windows with mode \"raw\", \"offset\" and \"limit\"")});
		return true;
	}
	const bool bRead = Source.FileSize <= WholeReadMaxBytes ? ReadWhole(Path, Root, Source)
		: bRaw ? ReadRawWindow(Path, Root, FMath::Max(0, SorvanixAssetArgs::GetWholeNumber(Args, TEXT("offset"))), ReadWindowLimit(Args), Source)
			   : ReadOutlineWindow(Path, Root, Source);
	if (!bRead && (Source.Status.Error == ESafeFileError::Outside || Source.Status.Error == ESafeFileError::HardLinked))
	{
		// The file opened is not the one judged inside (replaced meanwhile), or has another name that may lie anywhere.
		SendError(OnComplete, 403, TEXT("ACCESS_DENIED"), TEXT("File is outside allowed source directories"), {});
		return true;
	}
	if (!bRead)
	{
		SendError(OnComplete, 500, TEXT("READ_FAILED"), FString::Printf(TEXT("Failed to read file: %s"), *Path), {});
		return true;
	}
	if (!Source.bCounted && Source.FirstLine >= Source.TotalLines)
	{
		SendError(OnComplete, 413, TEXT("FILE_TOO_LARGE"),
			FString::Printf(TEXT("%s is %lld bytes; line %d does not begin within its first %lld bytes, the most a read walks"),
				*FPaths::GetCleanFilename(Path), Source.FileSize, Source.FirstLine + 1, MaxWalkedBytes),
			{});
		return true;
	}
	SendSuccess(OnComplete, bRaw ? RunRaw(Args, Path, Source) : RunOutline(Args, Path, Source));
	return true;
}
