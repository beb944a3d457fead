/*
 * Keeps one process-wide list of mount points, each pairing a package root such as "/Game/" with
 * an absolute content folder, and uses it to check long package names and to convert between
 * package names and file paths. IsValidLongPackageName checks a name's shape and characters first,
 * then accepts its root if it is one of the fixed roots or a registered one. The conversions in
 * both directions pick the longest matching root or content folder, so they succeed only after
 * RegisterMountPoint or RegisterDefaultMountPoints has filled the list. FindPackageFileInAnyForm
 * falls back to walking the disk one segment at a time, matching names in any letter case or
 * Unicode form.
 */
#include "Misc/PackageName.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Misc/UnicodeForms.h"
#include "ObjectWorldPrivate.h"

namespace
{
	// Root is stored with a leading and a trailing '/' by RegisterMountPoint. ContentPath is
	// absolute and ends in '/', so prefix tests match whole folder names only.
	struct FMountPoint
	{
		FString Root;
		FString ContentPath;
	};

	// A function-local static is built on the first call, so the list exists before any
	// registration, whatever order the other statics start in.
	TArray<FMountPoint>& MountPoints()
	{
		static TArray<FMountPoint> Points;
		return Points;
	}

	/** Roots that are valid without a folder; the read-only ones need bIncludeReadOnlyRoots. */
	bool IsKnownRoot(const FString& Root, bool bIncludeReadOnlyRoots)
	{
		// "/Script/" and "/Memory/" pass only when the caller asks for read-only roots, so
		// filename conversion, which passes false, never maps them to files.
		if (Root.Equals(TEXT("/Script/"), ESearchCase::IgnoreCase) || Root.Equals(TEXT("/Memory/"), ESearchCase::IgnoreCase))
		{
			return bIncludeReadOnlyRoots;
		}
		// These three pass even when nothing is registered. Conversions still need a registered
		// mount, because they consult only MountPoints().
		if (Root.Equals(TEXT("/Game/"), ESearchCase::IgnoreCase) || Root.Equals(TEXT("/Engine/"), ESearchCase::IgnoreCase) || Root.Equals(TEXT("/Temp/"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		// The comparison ignores case, and Root must carry both slashes to match a stored root.
		for (const FMountPoint& Point : MountPoints())
		{
			if (Point.Root.Equals(Root, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	bool IsInvalidCharacter(TCHAR C)
	{
		// '/' is absent because callers skip separators before asking. '.' is present, so a
		// package name can never contain a dot, which is why object paths split at their first
		// '.'.
		static const TCHAR* const Invalid = TEXT("\\:*?\"<>|' ,.&!~@#");
		// Control characters below 0x20 and DEL are always rejected.
		if (C < 0x20 || C == 0x7F)
		{
			return true;
		}
		for (const TCHAR* Cursor = Invalid; *Cursor; ++Cursor)
		{
			if (*Cursor == C)
			{
				return true;
			}
		}
		return false;
	}

	// Makes the folder absolute, normalizes its separators, collapses ".." and then appends '/'.
	// With the slash, "C:/P/Content/" does not prefix-match "C:/P/ContentX/A.uasset".
	FString NormalizeFolder(const FString& Folder)
	{
		FString Result = FPaths::ConvertRelativePathToFull(Folder);
		FPaths::NormalizeDirectoryName(Result);
		FPaths::CollapseRelativeDirectories(Result);
		if (!Result.EndsWith(TEXT("/")))
		{
			Result += TEXT("/");
		}
		return Result;
	}

	// The longest matching root wins, so a mount at "/Game/Sub/" beats "/Game/" for
	// "/Game/Sub/A/". The match ignores case.
	const FMountPoint* FindMountFor(const FString& PackageName)
	{
		const FMountPoint* Best = nullptr;
		for (const FMountPoint& Point : MountPoints())
		{
			if (PackageName.StartsWith(Point.Root, ESearchCase::IgnoreCase) && (!Best || Point.Root.Len() > Best->Root.Len()))
			{
				Best = &Point;
			}
		}
		return Best;
	}
}

// Two error codes share one message. Any code not listed, including the default
// PackageNameUnknown, gets the generic text.
FString FPackageName::FormatErrorAsString(const FString& InPath, EErrorCode ErrorCode)
{
	switch (ErrorCode)
	{
	case EErrorCode::PackageNameEmptyPath:
		return TEXT("Input package name is empty");
	case EErrorCode::PackageNamePathNotMounted:
		return FString::Printf(TEXT("Path '%s' does not start with a mounted root (/Game/, /Engine/, ...)"), *InPath);
	case EErrorCode::PackageNameIllegalCharacters:
	case EErrorCode::PackageNameContainsInvalidCharacters:
		return FString::Printf(TEXT("Package name '%s' contains invalid characters (backslashes, control characters or any of \\:*?\"<>|' ,.&!~@#)"), *InPath);
	case EErrorCode::PackageNameSpacesNotAllowed:
		return FString::Printf(TEXT("Package name '%s' contains spaces"), *InPath);
	case EErrorCode::LongPackageNames_PathTooShort:
		return FString::Printf(TEXT("Package name '%s' has no name after its root"), *InPath);
	case EErrorCode::LongPackageNames_PathWithNoStartingSlash:
		return FString::Printf(TEXT("Package name '%s' must start with '/'"), *InPath);
	case EErrorCode::LongPackageNames_PathWithTrailingSlash:
		return FString::Printf(TEXT("Package name '%s' must not end with '/'"), *InPath);
	case EErrorCode::LongPackageNames_PathWithDoubleSlash:
		return FString::Printf(TEXT("Package name '%s' has an empty segment ('//')"), *InPath);
	case EErrorCode::LongPackageNames_PathWithDotSegment:
		return FString::Printf(TEXT("Package name '%s' has a '.' or '..' segment"), *InPath);
	default:
		return FString::Printf(TEXT("Package name '%s' is not valid"), *InPath);
	}
}

// The checks run in a fixed order and only the first failure is reported. For example, "/Game//A"
// is reported as a double slash. With "/Game/Maps/L", RootEnd is 5, so the root is "/Game/".
bool FPackageName::IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, EErrorCode* OutReason)
{
	// Writes the code only when the caller gave a pointer, and always returns false so each check
	// stays one statement.
	auto Refuse = [OutReason](EErrorCode Code) {
		if (OutReason)
		{
			*OutReason = Code;
		}
		return false;
	};
	const FString& Name = InLongPackageName;
	if (Name.IsEmpty())
	{
		return Refuse(EErrorCode::PackageNameEmptyPath);
	}
	if (Name[0] != TEXT('/'))
	{
		return Refuse(EErrorCode::LongPackageNames_PathWithNoStartingSlash);
	}
	if (Name.EndsWith(TEXT("/")))
	{
		return Refuse(EErrorCode::LongPackageNames_PathWithTrailingSlash);
	}
	if (Name.Contains(TEXT("//")))
	{
		return Refuse(EErrorCode::LongPackageNames_PathWithDoubleSlash);
	}
	TArray<FString> Segments;
	// Empty segments are kept, but the slash checks above have already ruled them out. Only "."
	// and ".." remain to be caught.
	Name.ParseIntoArray(Segments, TEXT("/"), false);
	for (const FString& Segment : Segments)
	{
		if (Segment == TEXT(".") || Segment == TEXT(".."))
		{
			return Refuse(EErrorCode::LongPackageNames_PathWithDotSegment);
		}
	}
	// '/' is skipped because it separates segments. Every other character goes through
	// IsInvalidCharacter.
	for (int32 Index = 0; Index < Name.Len(); ++Index)
	{
		if (Name[Index] != TEXT('/') && IsInvalidCharacter(Name[Index]))
		{
			return Refuse(EErrorCode::PackageNameContainsInvalidCharacters);
		}
	}
	// The search starts at index 1 to step over the leading slash. "/Game" has no second slash and
	// fails as too short.
	const int32 RootEnd = Name.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromStart, 1);
	if (RootEnd == INDEX_NONE || RootEnd + 1 >= Name.Len())
	{
		return Refuse(EErrorCode::LongPackageNames_PathTooShort);
	}
	if (!IsKnownRoot(Name.Left(RootEnd + 1), bIncludeReadOnlyRoots))
	{
		return Refuse(EErrorCode::PackageNamePathNotMounted);
	}
	return true;
}

// Code starts as Unknown. On failure, the text comes from FormatErrorAsString for whatever code
// the check set.
bool FPackageName::IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, FText* OutReason)
{
	EErrorCode Code = EErrorCode::PackageNameUnknown;
	const bool bValid = IsValidLongPackageName(InLongPackageName, bIncludeReadOnlyRoots, &Code);
	if (!bValid && OutReason)
	{
		*OutReason = FText::FromString(FormatErrorAsString(InLongPackageName, Code));
	}
	return bValid;
}

bool FPackageName::IsValidLongPackageName(const FString& InLongPackageName, bool bIncludeReadOnlyRoots, FString* OutReason)
{
	EErrorCode Code = EErrorCode::PackageNameUnknown;
	const bool bValid = IsValidLongPackageName(InLongPackageName, bIncludeReadOnlyRoots, &Code);
	if (!bValid && OutReason)
	{
		*OutReason = FormatErrorAsString(InLongPackageName, Code);
	}
	return bValid;
}

// Always allows the read-only roots.
bool FPackageName::IsValidTextForLongPackageName(const FString& InLongPackageName, FText* OutReason)
{
	return IsValidLongPackageName(InLongPackageName, true, OutReason);
}

// Splits at the first '.'. "/Game/A.B:C" checks the package part "/Game/A" and the object part
// "B:C". The object part may hold '.' and ':' but no control characters, slashes or quotes.
bool FPackageName::IsValidObjectPath(const FString& InObjectPath, FText* OutReason)
{
	const int32 Dot = InObjectPath.Find(TEXT("."), ESearchCase::CaseSensitive);
	if (Dot == INDEX_NONE)
	{
		if (OutReason)
		{
			*OutReason = FText::FromString(FString::Printf(TEXT("Object path '%s' has no object name"), *InObjectPath));
		}
		return false;
	}
	// On failure, OutReason holds the package-name message, which describes only the part before
	// the dot.
	if (!IsValidLongPackageName(InObjectPath.Left(Dot), true, OutReason))
	{
		return false;
	}
	const FString ObjectName = InObjectPath.RightChop(Dot + 1);
	for (int32 Index = 0; Index < ObjectName.Len(); ++Index)
	{
		const TCHAR C = ObjectName[Index];
		if (C < 0x20 || C == TEXT('/') || C == TEXT('\\') || C == TEXT('"') || C == TEXT('\''))
		{
			if (OutReason)
			{
				*OutReason = FText::FromString(FString::Printf(TEXT("Object name in '%s' has invalid characters"), *InObjectPath));
			}
			return false;
		}
	}
	// "/Game/A." fails here and leaves OutReason unwritten.
	return !ObjectName.IsEmpty();
}

// A single segment is treated as a root: "/Game" becomes "/Game/" and is looked up. Anything
// longer drops the appended slash and is checked as a package name, so "/Game/Maps" is checked as
// "/Game/Maps".
bool FPackageName::IsValidPath(const FString& InPath)
{
	FString Path = InPath;
	if (!Path.EndsWith(TEXT("/")))
	{
		Path += TEXT("/");
	}
	TArray<FString> Segments;
	Path.ParseIntoArray(Segments, TEXT("/"), true);
	if (Segments.Num() == 1)
	{
		return IsKnownRoot(Path, true);
	}
	return IsValidLongPackageName(Path.LeftChop(1), true);
}

const FString& FPackageName::GetAssetPackageExtension()
{
	// Function-local statics, so callers can keep the returned references.
	static const FString Extension(TEXT(".uasset"));
	return Extension;
}

const FString& FPackageName::GetMapPackageExtension()
{
	static const FString Extension(TEXT(".umap"));
	return Extension;
}

// Accepts the extension with or without its dot and in any case, so "uasset" and ".UMAP" both
// pass.
bool FPackageName::IsPackageExtension(const TCHAR* Ext)
{
	FString Extension(Ext);
	if (!Extension.StartsWith(TEXT(".")))
	{
		Extension = FString(TEXT(".")) + Extension;
	}
	return Extension.Equals(GetAssetPackageExtension(), ESearchCase::IgnoreCase) || Extension.Equals(GetMapPackageExtension(), ESearchCase::IgnoreCase);
}

// Checks the name without read-only roots, then joins the mount's folder, the rest of the name and
// the extension. "/Game/Maps/L" with folder "C:/P/Content/" and ".umap" gives
// "C:/P/Content/Maps/L.umap".
bool FPackageName::TryConvertLongPackageNameToFilename(const FString& InLongPackageName, FString& OutFilename, const FString& InExtension)
{
	// Reset first, so OutFilename is empty on every failure.
	OutFilename.Reset();
	if (!IsValidLongPackageName(InLongPackageName, false))
	{
		return false;
	}
	const FMountPoint* Mount = FindMountFor(InLongPackageName + TEXT("/"));
	// The slash appended above lets a root equal to the whole name match. This length test then
	// refuses that case, since no name is left after the root.
	if (!Mount || InLongPackageName.Len() <= Mount->Root.Len())
	{
		return false;
	}
	const FString Relative = InLongPackageName.RightChop(Mount->Root.Len());
	FString Result = Mount->ContentPath + Relative + InExtension;
	FString Collapsed = Result;
	FPaths::CollapseRelativeDirectories(Collapsed);
	// Whatever the pieces hold, a result whose collapsed form leaves the content folder is
	// refused. The comparison is case-sensitive, and the uncollapsed Result is what gets returned.
	if (!Collapsed.StartsWith(Mount->ContentPath, ESearchCase::CaseSensitive))
	{
		return false;
	}
	OutFilename = Result;
	return true;
}

// Returns an empty string when the conversion fails.
FString FPackageName::LongPackageNameToFilename(const FString& InLongPackageName, const FString& InExtension)
{
	FString Result;
	TryConvertLongPackageNameToFilename(InLongPackageName, Result, InExtension);
	return Result;
}

// The full, normalized path has a package extension stripped. Any other extension stays and later
// fails validation, because '.' is an invalid character. "C:/P/Content/Maps/L.umap" becomes
// "/Game/Maps/L".
bool FPackageName::TryConvertFilenameToLongPackageName(const FString& InFilename, FString& OutPackageName, FString* OutFailureReason)
{
	OutPackageName.Reset();
	FString Full = FPaths::ConvertRelativePathToFull(InFilename);
	FPaths::NormalizeFilename(Full);
	FPaths::CollapseRelativeDirectories(Full);
	const FString Extension = FPaths::GetExtension(Full, true);
	if (IsPackageExtension(*Extension))
	{
		Full.LeftChopInline(Extension.Len());
	}
	const FMountPoint* Best = nullptr;
	for (const FMountPoint& Point : MountPoints())
	{
		// Longest content folder wins, compared case-sensitively, unlike the root lookups.
		if (Full.StartsWith(Point.ContentPath, ESearchCase::CaseSensitive) && (!Best || Point.ContentPath.Len() > Best->ContentPath.Len()))
		{
			Best = &Point;
		}
	}
	if (!Best)
	{
		if (OutFailureReason)
		{
			*OutFailureReason = FString::Printf(TEXT("'%s' is not inside a mounted content folder"), *InFilename);
		}
		return false;
	}
	// The remainder starts just after ContentPath's trailing '/', and Root supplies the joining
	// slash.
	const FString Candidate = Best->Root + Full.RightChop(Best->ContentPath.Len());
	FString Reason;
	// The FString overload turns the failing code into Reason's message.
	if (!IsValidLongPackageName(Candidate, false, &Reason))
	{
		if (OutFailureReason)
		{
			*OutFailureReason = Reason;
		}
		return false;
	}
	OutPackageName = Candidate;
	return true;
}

FString FPackageName::FilenameToLongPackageName(const FString& InFilename)
{
	FString Result;
	TryConvertFilenameToLongPackageName(InFilename, Result);
	return Result;
}

// Cuts at the first '.' or ':' after unwrapping export text. "Class'/Game/A.B:C'" gives "/Game/A".
FString FPackageName::ObjectPathToPackageName(const FString& InObjectPath)
{
	const FString Path = ExportTextPathToObjectPath(InObjectPath);
	for (int32 Index = 0; Index < Path.Len(); ++Index)
	{
		if (Path[Index] == TEXT('.') || Path[Index] == TEXT(':'))
		{
			return Path.Left(Index);
		}
	}
	return Path;
}

// Everything after the first '.', including any subobject part: "/Game/A.B:C" gives "B:C". A path
// with no dot is returned whole.
FString FPackageName::ObjectPathToObjectName(const FString& InObjectPath)
{
	const FString Path = ExportTextPathToObjectPath(InObjectPath);
	const int32 Dot = Path.Find(TEXT("."), ESearchCase::CaseSensitive);
	return Dot == INDEX_NONE ? Path : Path.RightChop(Dot + 1);
}

// Everything after the last '.' or ':': "/Game/A.B:C" gives "C".
FString FPackageName::ObjectPathToSubObjectPath(const FString& InObjectPath)
{
	const FString Path = ExportTextPathToObjectPath(InObjectPath);
	int32 Last = INDEX_NONE;
	for (int32 Index = 0; Index < Path.Len(); ++Index)
	{
		if (Path[Index] == TEXT('.') || Path[Index] == TEXT(':'))
		{
			Last = Index;
		}
	}
	return Last == INDEX_NONE ? Path : Path.RightChop(Last + 1);
}

// Strips a "Type'...'" wrapper. "Texture2D'/Game/T.T'" gives "/Game/T.T". The length test needs
// the closing quote to be a different quote from the first one.
FString FPackageName::ExportTextPathToObjectPath(const FString& InExportTextPath)
{
	const FString Text = InExportTextPath.TrimStartAndEnd();
	const int32 Quote = Text.Find(TEXT("'"), ESearchCase::CaseSensitive);
	if (Quote != INDEX_NONE && Text.EndsWith(TEXT("'")) && Text.Len() > Quote + 1)
	{
		return Text.Mid(Quote + 1, Text.Len() - Quote - 2).TrimQuotes();
	}
	return Text;
}

FString FPackageName::GetLongPackageAssetName(const FString& InLongPackageName)
{
	return GetShortName(InLongPackageName);
}

// Drops the object part, then keeps what follows the last '/': "/Game/Maps/L.L" gives "L".
FString FPackageName::GetShortName(const FString& LongName)
{
	FString Name = LongName;
	const int32 Dot = Name.Find(TEXT("."), ESearchCase::CaseSensitive);
	if (Dot != INDEX_NONE)
	{
		Name.LeftInline(Dot);
	}
	const int32 Slash = Name.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	return Slash == INDEX_NONE ? Name : Name.RightChop(Slash + 1);
}

// "/Game/Maps/L" gives "/Game/Maps", with no trailing slash.
FString FPackageName::GetLongPackagePath(const FString& InLongPackageName)
{
	const int32 Slash = InLongPackageName.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	return Slash == INDEX_NONE ? InLongPackageName : InLongPackageName.Left(Slash);
}

// "/Game/Maps/L" gives "/Game/". A path without a second slash gives an empty string.
FString FPackageName::GetPackageMountPoint(const FString& InPackagePath)
{
	const int32 RootEnd = InPackagePath.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromStart, 1);
	return RootEnd == INDEX_NONE ? FString() : InPackagePath.Left(RootEnd + 1);
}

// Tries .uasset before .umap, and the first file found wins. A name that cannot be converted fails
// for both.
bool FPackageName::DoesPackageExist(const FString& LongPackageName, FString* OutFilename)
{
	const FString* Extensions[] = {&GetAssetPackageExtension(), &GetMapPackageExtension()};
	for (const FString* Extension : Extensions)
	{
		FString Filename;
		if (TryConvertLongPackageNameToFilename(LongPackageName, Filename, *Extension) && FPaths::FileExists(Filename))
		{
			if (OutFilename)
			{
				*OutFilename = Filename;
			}
			return true;
		}
	}
	return false;
}

namespace
{
	/** The entry of Folder that is Name in another letter case or Unicode form (the first in name order), or empty. */
	FString FindEntryInAnyForm(const FString& Folder, const FString& Name, bool bFolders, const FString& Extension)
	{
		TArray<FString> Entries;
		IFileManager::Get().FindFiles(Entries, *(Folder / TEXT("*") + Extension), !bFolders, bFolders);
		Entries.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
		for (const FString& Entry : Entries)
		{
			const FString EntryName = Extension.IsEmpty() ? Entry : FPaths::GetBaseFilename(Entry);
			if ((Extension.IsEmpty() || Entry.EndsWith(Extension, ESearchCase::CaseSensitive)) && UnicodeForms::SameName(EntryName, Name))
			{
				return EntryName;
			}
		}
		return FString();
	}
}

// An exact match is tried first. Otherwise each folder segment is kept when it exists as spelled,
// or is replaced by an entry that matches in another form. OutPackageName carries the spelling
// found on disk, for example "/Game/maps/L" becomes "/Game/Maps/L".
bool FPackageName::FindPackageFileInAnyForm(const FString& LongPackageName, FString& OutPackageName, FString& OutFilename)
{
	if (DoesPackageExist(LongPackageName, &OutFilename))
	{
		OutPackageName = LongPackageName;
		return true;
	}
	FString Probe;
	const FMountPoint* Mount = FindMountFor(LongPackageName + TEXT("/"));
	// The conversion is used only as a check on the name, and Probe is discarded.
	if (!Mount || !TryConvertLongPackageNameToFilename(LongPackageName, Probe))
	{
		return false;
	}
	TArray<FString> Parts;
	LongPackageName.RightChop(Mount->Root.Len()).ParseIntoArray(Parts, TEXT("/"), true);
	// Trailing slashes are removed so the '/' joins below don't double them.
	FString Folder = Mount->ContentPath.LeftChop(1);
	FString Spelled = Mount->Root.LeftChop(1);
	// Every part except the last is a folder; the last is the file name.
	for (int32 Index = 0; Index + 1 < Parts.Num(); ++Index)
	{
		FString Part = Parts[Index];
		if (!IFileManager::Get().DirectoryExists(*(Folder / Part)))
		{
			Part = FindEntryInAnyForm(Folder, Part, true, FString());
			if (Part.IsEmpty())
			{
				return false;
			}
		}
		Folder /= Part;
		Spelled += TEXT("/") + Part;
	}
	// .uasset is tried before .umap. Parts cannot be empty here, because the conversion above
	// required a name after the root.
	for (const FString* Extension : {&GetAssetPackageExtension(), &GetMapPackageExtension()})
	{
		const FString Name = FindEntryInAnyForm(Folder, Parts.Last(), false, *Extension);
		if (!Name.IsEmpty())
		{
			OutPackageName = Spelled + TEXT("/") + Name;
			OutFilename = Folder / Name + *Extension;
			return true;
		}
	}
	return false;
}

// "Plugin" is stored as "/Plugin/". Registering an existing root, in any case, replaces its
// folder, so each root appears once.
void FPackageName::RegisterMountPoint(const FString& RootPath, const FString& ContentPath)
{
	FString Root = RootPath;
	if (!Root.StartsWith(TEXT("/")))
	{
		Root = FString(TEXT("/")) + Root;
	}
	if (!Root.EndsWith(TEXT("/")))
	{
		Root += TEXT("/");
	}
	const FString Folder = NormalizeFolder(ContentPath);
	for (FMountPoint& Point : MountPoints())
	{
		if (Point.Root.Equals(Root, ESearchCase::IgnoreCase))
		{
			Point.ContentPath = Folder;
			return;
		}
	}
	MountPoints().Add(FMountPoint{Root, Folder});
}

// RootPath is compared as given, without added slashes, so it must be written like the stored
// "/Plugin/". Both the root and the normalized folder must match for anything to be removed.
void FPackageName::UnRegisterMountPoint(const FString& RootPath, const FString& ContentPath)
{
	const FString Folder = NormalizeFolder(ContentPath);
	MountPoints().RemoveAll([&RootPath, &Folder](const FMountPoint& Point) {
		return Point.Root.Equals(RootPath, ESearchCase::IgnoreCase) && Point.ContentPath == Folder;
	});
}

// Counts registered roots only; the fixed roots in IsKnownRoot are not included unless registered.
// RootPath is used as given.
bool FPackageName::MountPointExists(const FString& RootPath)
{
	for (const FMountPoint& Point : MountPoints())
	{
		if (Point.Root.Equals(RootPath, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

// Fills in the roots, not their content folders, in registration order.
void FPackageName::QueryRootContentPaths(TArray<FString>& OutRootContentPaths)
{
	OutRootContentPaths.Reset();
	for (const FMountPoint& Point : MountPoints())
	{
		OutRootContentPaths.Add(Point.Root);
	}
}

// Calling this again only replaces the folders of these three roots.
void FPackageName::RegisterDefaultMountPoints()
{
	RegisterMountPoint(TEXT("/Game/"), FPaths::ProjectContentDir());
	RegisterMountPoint(TEXT("/Engine/"), FPaths::EngineContentDir());
	RegisterMountPoint(TEXT("/Temp/"), FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Temp")));
}
