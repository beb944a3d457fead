/*
 * Shared helpers for the asset tools. FAssetToolOutcome holds either reply data or an error and
 * sends it through the module's envelope. SorvanixAssetArgs reads request keys leniently, falling
 * back to defaults instead of failing. SorvanixAssetPaths checks project paths and asset names and
 * finds an asset already at a path. Its checks run in a fixed order and return the first reason
 * found, with an empty string meaning accepted.
 */
#include "SorvanixAssetCommon.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/PackageName.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixNameRules.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cmath>
#include <limits>

FAssetToolOutcome FAssetToolOutcome::Success(TSharedPtr<FJsonObject> InData)
{
	FAssetToolOutcome Outcome;
	// Null data is replaced by an empty object, because IsSuccess tests only whether Data is set.
	Outcome.Data = InData.IsValid() ? InData : MakeShared<FJsonObject>();
	return Outcome;
}

FAssetToolOutcome FAssetToolOutcome::Error(int32 InStatus, const TCHAR* Code, const FString& InMessage, TArray<FString> InSuggestions)
{
	// Data stays null, which is what makes IsSuccess false for this outcome.
	FAssetToolOutcome Outcome;
	Outcome.Status = InStatus;
	Outcome.ErrorCode = Code;
	Outcome.Message = InMessage;
	Outcome.Suggestions = MoveTemp(InSuggestions);
	return Outcome;
}

void FAssetToolOutcome::Send(const FHttpResultCallback& OnComplete) const
{
	if (IsSuccess())
	{
		FSorvanixModule::SendSuccess(OnComplete, Data);
	}
	else
	{
		FSorvanixModule::SendError(OnComplete, Status, ErrorCode, Message, Suggestions);
	}
}

namespace SorvanixAssetArgs
{
	TSharedPtr<FJsonObject> ParseOrRefuse(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		TSharedPtr<FJsonObject> Args = FSorvanixModule::ParseRequestBody(Request);
		if (!Args.IsValid())
		{
			// The error has already been sent when this returns null, so the caller must stop
			// without answering again.
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Could not parse request body"), {});
		}
		return Args;
	}

	FString GetText(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key)
	{
		return GetTextOr(Args, Key, FString());
	}

	FString GetTextOr(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key, const FString& Default)
	{
		// A present key whose value does not read as text gives empty text, not Default, because
		// Value starts empty.
		if (!Args.IsValid() || !Args->HasField(Key))
		{
			return Default;
		}
		FString Value;
		Args->TryGetStringField(Key, Value);
		return Value;
	}

	int32 GetWholeNumber(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key)
	{
		double Value = 0.0;
		if (!Args.IsValid() || !Args->TryGetNumberField(Key, Value) || std::isnan(Value))
		{
			return 0;
		}
		// Cut toward zero and then held to the int32 range: 3.9 gives 3, -3.9 gives -3, and 1e12
		// or infinity gives the largest int32.
		const double Cut = std::trunc(Value);
		if (Cut >= double(std::numeric_limits<int32>::max()))
		{
			return std::numeric_limits<int32>::max();
		}
		if (Cut <= double(std::numeric_limits<int32>::min()))
		{
			return std::numeric_limits<int32>::min();
		}
		return int32(Cut);
	}

	bool GetBool(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key, bool Default)
	{
		bool Value = Default;
		if (Args.IsValid() && Args->HasField(Key) && Args->TryGetBoolField(Key, Value))
		{
			return Value;
		}
		return Default;
	}

	int32 HoldLimit(int32 Value, int32 Default, int32 Max)
	{
		// 0 means "not given": with Default 50 and Max 200, 0 gives 50, -5 gives 1 and 500 gives
		// 200.
		return Value == 0 ? Default : FMath::Clamp(Value, 1, Max);
	}
}

namespace SorvanixAssetPaths
{
	namespace
	{
		const FString GameRoot = TEXT("/Game/");

		/** What the engine refuses in an object name beyond what a package name refuses. */
		const TCHAR* const ObjectNameRefuses = TEXT("\"',/.:|&!~@#(){}[]=;^%$`");

		// Returns a pointer into ObjectNameRefuses at the first refused character found in Name,
		// so the caller can quote that character.
		const TCHAR* FindObjectNameRefusal(const FString& Name)
		{
			for (const TCHAR* Refused = ObjectNameRefuses; *Refused; ++Refused)
			{
				int32 Found = INDEX_NONE;
				if (Name.FindChar(*Refused, Found))
				{
					return Refused;
				}
			}
			return nullptr;
		}
	}

	FString CanonicalProjectPath(const FString& Path)
	{
		if (Path.Equals(TEXT("/Game"), ESearchCase::IgnoreCase))
		{
			return TEXT("/Game");
		}
		// StartsWith ignores letter case here, so only the root is respelled and the tail is kept;
		// a path outside /Game comes back unchanged.
		return Path.StartsWith(GameRoot) ? GameRoot + Path.Mid(GameRoot.Len()) : Path;
	}

	bool IsProjectPackageName(const FString& PackageName)
	{
		return PackageName.StartsWith(GameRoot) && FPackageName::IsValidLongPackageName(CanonicalProjectPath(PackageName));
	}

	FString WhyNotNewAssetFolder(const FString& Folder)
	{
		// The root itself is always accepted without further checks.
		if (Folder.Equals(TEXT("/Game"), ESearchCase::IgnoreCase))
		{
			return FString();
		}
		FString Reason = WhyNotProjectPath(Folder);
		if (Reason.IsEmpty())
		{
			Reason = SorvanixNameRules::WhyNotAssetPathText(Folder);
		}
		// Package validity, then the name rules' text check, then whether the file system can
		// store it; the first reason found wins.
		return Reason.IsEmpty() ? SorvanixNameRules::WhyNotStorablePackage(CanonicalProjectPath(Folder), FString()) : Reason;
	}

	FString WhyNotProjectPath(const FString& Path)
	{
		FString Reason;
		if (!Path.Equals(TEXT("/Game"), ESearchCase::IgnoreCase))
		{
			// The bare root is skipped, so "/game" gives no reason either.
			FPackageName::IsValidLongPackageName(CanonicalProjectPath(Path), false, &Reason);
		}
		return Reason;
	}

	bool IsValidAssetName(const FString& Name, FString* OutReason, const FString& Folder)
	{
		// The file "<Name>.uasset" must fit in one file-name component, or the asset could never be saved.
		constexpr int32 MaxFileNameBytes = 255;
		// The length of ".uasset" is taken off the 255-byte limit, leaving 248 bytes of UTF-8 for
		// the name, for example 124 two-byte characters.
		const int32 MaxNameBytes = MaxFileNameBytes - FPackageName::GetAssetPackageExtension().Len();
		FString Reason;
		if (Name.IsEmpty())
		{
			Reason = TEXT("the name is empty");
		}
		else if (Name.Contains(TEXT("/")))
		{
			Reason = TEXT("a name cannot hold '/'");
		}
		else if (FTCHARToUTF8(*Name).Length() > MaxNameBytes)
		{
			Reason = FString::Printf(TEXT("the name is too long to be saved (at most %d bytes of UTF-8)"), MaxNameBytes);
		}
		else
		{
			// Judged as the package it would become, so the reason names that package.
			const FString Root = Folder.EndsWith(TEXT("/")) ? Folder.LeftChop(1) : Folder;
			// A trailing "/" on Folder is dropped first, so "/Game/Props/" with "Crate" is judged
			// as "/Game/Props/Crate".
			FPackageName::IsValidLongPackageName(Root + TEXT("/") + Name, false, &Reason);
			// The object-name characters are checked only when the package name passed, so the
			// package's reason takes precedence.
			const TCHAR* Refused = Reason.IsEmpty() ? FindObjectNameRefusal(Name) : nullptr;
			if (Refused)
			{
				// The asset is an object too: its name may not hold what the engine refuses in object names.
				Reason = FString::Printf(TEXT("an asset name cannot hold '%s' (nor any of %s)"), *FString::ChrN(1, *Refused), ObjectNameRefuses);
			}
			if (Reason.IsEmpty())
			{
				Reason = SorvanixNameRules::WhyNotAssetPathText(Name);
			}
			if (Reason.IsEmpty())
			{
				// The storable check uses the root spelled as mounted and adds the asset
				// extension, so it judges the file that would actually be written.
				Reason = SorvanixNameRules::WhyNotStorablePackage(CanonicalProjectPath(Root) + TEXT("/") + Name, FPackageName::GetAssetPackageExtension());
			}
		}
		if (OutReason)
		{
			*OutReason = Reason;
		}
		return Reason.IsEmpty();
	}

	FString FindAssetAt(const FString& PackagePath)
	{
		// The registry knows every spelling of the name: in another letter case, and in another Unicode
		// form (an asset kept from before the names were held to one form still counts).
		TArray<FAssetData> Records;
		// Records in memory count as well as those on disk; the first record's stored spelling is
		// returned, which can differ from PackagePath.
		IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*PackagePath), Records, false, true);
		if (Records.Num() > 0)
		{
			return Records[0].PackageName.ToString();
		}
		// The disk check returns the path as given, because it reports no stored spelling.
		if (FPackageName::DoesPackageExist(PackagePath))
		{
			return PackagePath;
		}
		if (UPackage* Loaded = FindPackage(nullptr, *PackagePath))
		{
			TArray<UObject*> TopLevel;
			Loaded->GetTopLevelObjects(TopLevel);
			// A loaded package counts only while it holds a valid top-level object, so one left
			// holding only invalid objects counts as free.
			if (TopLevel.ContainsByPredicate([](UObject* Object) { return IsValid(Object); }))
			{
				return Loaded->GetName();
			}
		}
		return FString();
	}

	TOptional<FAssetToolOutcome> RefuseTakenPackage(const FString& PackagePath, const FString& Except)
	{
		const FString Found = FindAssetAt(PackagePath);
		// Except is compared case-sensitively with the stored spelling, so an asset keeps its own
		// path but a case-only variant of another asset is still refused.
		if (Found.IsEmpty() || (!Except.IsEmpty() && Found.Equals(Except, ESearchCase::CaseSensitive)))
		{
			return {};
		}
		FString Message = FString::Printf(TEXT("Asset already exists at '%s'"), *PackagePath);
		if (!Found.Equals(PackagePath, ESearchCase::CaseSensitive))
		{
			Message += FString::Printf(TEXT(": '%s' (names that differ only in letter case or Unicode form name the same asset)"), *Found);
		}
		return FAssetToolOutcome::Error(409, TEXT("ASSET_ALREADY_EXISTS"), Message,
			{TEXT("Use a different name or path"), TEXT("Use search_assets to check what exists at this location")});
	}

	TOptional<FAssetToolOutcome> RefuseUnreadablePackage(const FString& PackageName, const FString& What)
	{
		FString Filename;
		// When the name cannot be converted to a file name, the link check is skipped.
		const FString Link = FPackageName::TryConvertLongPackageNameToFilename(PackageName, Filename, FPackageName::GetAssetPackageExtension())
			? GetPackageFolderLink(FPaths::ConvertRelativePathToFull(Filename)) : FString();
		if (!Link.IsEmpty())
		{
			// Saved there, the asset would leave the project: nothing would list it after a restart.
			return FAssetToolOutcome::Error(403, TEXT("LINKED_FOLDER"),
				FString::Printf(TEXT("%s: %s is a link, and the project's assets are read and saved only inside its own folders"), *What, *Link),
				{TEXT("Choose a folder of the project that is no link, or replace the link with the folder itself")});
		}
		// The link check runs even for packages already in memory; after it, a loaded package is
		// not judged by its file.
		if (FindPackage(nullptr, *PackageName) != nullptr)
		{
			return {};
		}
		const FString Problem = GetPackageFileProblem(PackageName);
		if (Problem.IsEmpty())
		{
			return {};
		}
		return FAssetToolOutcome::Error(422, TEXT("ASSET_LOAD_FAILED"), FString::Printf(TEXT("%s: its package file cannot be read: %s"), *What, *Problem),
			{TEXT("The file is left as it is on disk; mend or restore it (source control, a backup), or remove it, then call again.")});
	}

	UObject* LoadAssetByPath(UClass* Class, const FString& Path)
	{
		if (UObject* Loaded = StaticLoadObject(Class, nullptr, *Path))
		{
			return Loaded;
		}
		// The fallback is tried only for a bare package path: "/Game/Props/Crate" is retried as
		// "/Game/Props/Crate.Crate", while a path holding "." is not retried.
		if (Path.Contains(TEXT(".")) || !FPackageName::IsValidLongPackageName(Path, true))
		{
			return nullptr;
		}
		return StaticLoadObject(Class, nullptr, *(Path + TEXT(".") + FPackageName::GetLongPackageAssetName(Path)));
	}
}
