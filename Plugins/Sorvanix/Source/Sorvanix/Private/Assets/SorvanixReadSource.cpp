#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixHeaderOutline.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixRealPath.h"

#include <memory>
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

	FString ResolvePathForScope(const FString& File, const FString& Scope)
	{
		auto Existing = [](const FString& Candidate)
		{
			const FString Full = FPaths::ConvertRelativePathToFull(Candidate);
			return FPaths::FileExists(Full) && HasAllowedSourceExtension(Full) ? Full : FString();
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

	/** Readable only inside a source root: real paths (links resolved), the root followed by a separator, exact case. */
	bool IsPathInSourceRoots(const FString& Path)
	{
		TArray<FString> Roots = {GetProjectSourceDir(), GetEngineSourceDir(), GetEnginePluginsDir(), GetProjectPluginsDir()};
		Roots.Append(GetOtherPluginDirs());
		return Roots.ContainsByPredicate([&Path](const FString& Root) { return SorvanixRealPath::IsInside(Path, Root); });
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
				if (HasAllowedSourceExtension(Path) && !Path.Contains(TEXT(".generated.")) && IsPathInSourceRoots(Path))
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

	FString FromUtf8(const std::string& Bytes)
	{
		const FUTF8ToTCHAR Converted(Bytes.data(), static_cast<int32>(Bytes.size()));
		return FString(Converted.Length(), Converted.Get());
	}

	/**
	 * One line of a walked file: its index, its bytes (at most MaxKeptLineBytes of them) and where it
	 * begins in the file; OnLine answers false to stop the walk.
	 */
	using FLineVisitor = TFunctionRef<bool(int32 Index, const std::string& Line, bool bCut, int64 Start)>;

	/**
	 * Walks a file's lines in blocks, splitting them as the engine's line reader does (at "\n", "\r"
	 * or "\r\n", a last line without an end included) and skipping a UTF-8 byte-order mark; memory
	 * stays within a block and one kept line. False when the file cannot be read.
	 */
	bool WalkLines(const FString& Path, FLineVisitor OnLine)
	{
		const std::unique_ptr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
		if (!Reader)
		{
			return false;
		}
		const int64 Size = Reader->TotalSize();
		std::string Block;
		std::string Line;
		bool bCut = false;
		bool bAfterCarriageReturn = false;
		int32 Index = 0;
		int64 LineStart = 0;
		for (int64 Position = 0; Position < Size;)
		{
			Block.resize(static_cast<size_t>(FMath::Min(ScanBlockBytes, Size - Position)));
			Reader->Serialize(Block.data(), static_cast<int64>(Block.size()));
			if (Reader->IsError())
			{
				return false;
			}
			size_t Cursor = 0;
			if (Position == 0 && Block.compare(0, 3, "\xEF\xBB\xBF") == 0)
			{
				Cursor = 3;
				LineStart = 3;
			}
			while (Cursor < Block.size())
			{
				if (bAfterCarriageReturn && Block[Cursor] == '\n')
				{
					++Cursor;
					LineStart = Position + static_cast<int64>(Cursor);
				}
				bAfterCarriageReturn = false;
				const size_t End = Block.find_first_of("\r\n", Cursor);
				const size_t Piece = (End == std::string::npos ? Block.size() : End) - Cursor;
				const size_t Room = Line.size() < static_cast<size_t>(MaxKeptLineBytes) ? static_cast<size_t>(MaxKeptLineBytes) - Line.size() : 0;
				Line.append(Block, Cursor, FMath::Min(Piece, Room));
				bCut = bCut || Piece > Room;
				if (End == std::string::npos)
				{
					break;
				}
				if (!OnLine(Index++, Line, bCut, LineStart))
				{
					return true;
				}
				bAfterCarriageReturn = Block[End] == '\r';
				Line.clear();
				bCut = false;
				Cursor = End + 1;
				LineStart = Position + static_cast<int64>(Cursor);
			}
			Position += static_cast<int64>(Block.size());
		}
		if (LineStart < Size)
		{
			OnLine(Index, Line, bCut, LineStart);
		}
		return true;
	}

	/** A kept line as shown: cut lines say so. */
	FString ShownLine(const std::string& Line, bool bCut)
	{
		return bCut ? FromUtf8(Line) + FString::Printf(TEXT(" [line cut after %d bytes]"), MaxKeptLineBytes) : FromUtf8(Line);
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
	};

	bool ReadWhole(const FString& Path, FSourceText& Out)
	{
		if (!FFileHelper::LoadFileToStringArray(Out.Lines, *Path))
		{
			return false;
		}
		Out.TotalLines = Out.Lines.Num();
		return true;
	}

	/** A large file's window of numbered lines: Offset is held to the file as for a whole one (beyond the end, the last line). */
	bool ReadRawWindow(const FString& Path, int32 Offset, int32 Limit, FSourceText& Out)
	{
		std::string Last;
		bool bLastCut = false;
		const bool bRead = WalkLines(Path, [&](int32 Index, const std::string& Line, bool bCut, int64)
		{
			if (Index >= Offset && Index - Offset < Limit)
			{
				Out.Lines.Add(ShownLine(Line, bCut));
			}
			Last = Line;
			bLastCut = bCut;
			Out.TotalLines = Index + 1;
			return true;
		});
		Out.FirstLine = FMath::Max(FMath::Min(Offset, Out.TotalLines - 1), 0);
		if (Offset > Out.FirstLine && Out.TotalLines > 0)
		{
			Out.Lines = {ShownLine(Last, bLastCut)};
		}
		Out.bPartial = true;
		return bRead;
	}

	/** A large file's first WholeReadMaxBytes as lines (the outline's window), and its whole line count. */
	bool ReadOutlineWindow(const FString& Path, FSourceText& Out)
	{
		const bool bRead = WalkLines(Path, [&](int32 Index, const std::string& Line, bool bCut, int64 Start)
		{
			if (Start + static_cast<int64>(Line.size()) <= WholeReadMaxBytes && Out.Lines.Num() == Index)
			{
				Out.Lines.Add(ShownLine(Line, bCut));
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
		FString Text = FString::Printf(TEXT("// %s (%d lines) \u2014 showing lines %d-%d\n\n"), *FPaths::GetCleanFilename(Path), Count, Offset + 1, End);
		for (int32 Index = Offset; Index < End; ++Index)
		{
			Text += FString::Printf(TEXT("%d: %s\n"), Index + 1, *Source.Lines[Index - Source.FirstLine]);
		}
		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("result"), Text);
		Data->SetNumberField(TEXT("total_lines"), Count);
		Data->SetNumberField(TEXT("offset"), Offset);
		Data->SetNumberField(TEXT("limit"), Limit);
		Data->SetBoolField(TEXT("truncated"), End < Count);
		Data->SetStringField(TEXT("file_path"), Path);
		Data->SetNumberField(TEXT("file_size"), static_cast<double>(Source.FileSize));
		if (End < Count)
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
	if (!IsPathInSourceRoots(Path))
	{
		SendError(OnComplete, 403, TEXT("ACCESS_DENIED"), TEXT("File is outside allowed source directories"), {});
		return true;
	}
	const bool bRaw = Mode == TEXT("raw");
	FSourceText Source;
	Source.FileSize = IFileManager::Get().FileSize(*Path);
	const bool bRead = Source.FileSize <= WholeReadMaxBytes ? ReadWhole(Path, Source)
		: bRaw ? ReadRawWindow(Path, FMath::Max(0, SorvanixAssetArgs::GetWholeNumber(Args, TEXT("offset"))), ReadWindowLimit(Args), Source)
			   : ReadOutlineWindow(Path, Source);
	if (!bRead)
	{
		SendError(OnComplete, 500, TEXT("READ_FAILED"), FString::Printf(TEXT("Failed to read file: %s"), *Path), {});
		return true;
	}
	SendSuccess(OnComplete, bRaw ? RunRaw(Args, Path, Source) : RunOutline(Args, Path, Source));
	return true;
}
