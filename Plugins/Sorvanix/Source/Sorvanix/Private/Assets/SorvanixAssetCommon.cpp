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
	Outcome.Data = InData.IsValid() ? InData : MakeShared<FJsonObject>();
	return Outcome;
}

FAssetToolOutcome FAssetToolOutcome::Error(int32 InStatus, const TCHAR* Code, const FString& InMessage, TArray<FString> InSuggestions)
{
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
		return Value == 0 ? Default : FMath::Clamp(Value, 1, Max);
	}
}

namespace
{
	bool IsPlainAscii(const FString& Text)
	{
		for (const TCHAR Character : Text)
		{
			if (Character > 0x7f)
			{
				return false;
			}
		}
		return true;
	}

	/**
	 * The registry's assets whose names are not plain ASCII, by folder and name in composed form,
	 * lower-cased: only such a name can be another Unicode form of a name the registry does not find
	 * by itself. Read once from the registry and then kept by its events, so that a look-up costs
	 * the names that match, not every asset of the folder. Game thread only.
	 */
	class FUnicodeNameIndex
	{
	public:
		static FUnicodeNameIndex& Get()
		{
			static FUnicodeNameIndex Index;
			return Index;
		}

		/** A package of an asset in Folder whose name is ComposedName in composed form, letter case ignored; empty when none. */
		FString Find(const FString& Folder, const FString& ComposedName)
		{
			IAssetRegistry& Registry = IAssetRegistry::GetChecked();
			if (Watched != &Registry)
			{
				Watch(Registry);
			}
			const TSet<FName>* Packages = PackagesByKey.Find(KeyOf(Folder, ComposedName));
			if (!Packages)
			{
				return FString();
			}
			TArray<FName> Sorted = Packages->Array();
			Sorted.Sort(FNameLexicalLess());
			for (const FName& Package : Sorted)
			{
				TArray<FAssetData> Records;
				if (Registry.GetAssetsByPackageName(Package, Records, false, true) && Records.Num() > 0)
				{
					return Records[0].PackageName.ToString();
				}
			}
			return FString();
		}

	private:
		static FString KeyOf(const FString& Folder, const FString& ComposedName)
		{
			return (Folder + TEXT("/") + ComposedName).ToLower();
		}

		static FString KeyOfPackage(const FString& PackageName)
		{
			return KeyOf(FPackageName::GetLongPackagePath(PackageName), SorvanixNameRules::ToComposedForm(FPackageName::GetShortName(PackageName)));
		}

		void Watch(IAssetRegistry& Registry)
		{
			PackagesByKey.Reset();
			Watched = &Registry;
			TArray<FAssetData> All;
			Registry.GetAllAssets(All);
			for (const FAssetData& Record : All)
			{
				Add(Record.PackageName);
			}
			Registry.OnAssetAdded().AddLambda([this](const FAssetData& Record) { Add(Record.PackageName); });
			Registry.OnAssetRemoved().AddLambda([this](const FAssetData& Record) { Remove(Record.PackageName); });
			Registry.OnAssetRenamed().AddLambda([this](const FAssetData& Record, const FString& OldObjectPath)
				{
					Remove(FName(*FPackageName::ObjectPathToPackageName(OldObjectPath)));
					Add(Record.PackageName);
				});
		}

		void Add(FName PackageName)
		{
			const FString Name = PackageName.ToString();
			if (!IsPlainAscii(FPackageName::GetShortName(Name)))
			{
				PackagesByKey.FindOrAdd(KeyOfPackage(Name)).Add(PackageName);
			}
		}

		/** A package that still holds another asset stays listed. */
		void Remove(FName PackageName)
		{
			const FString Name = PackageName.ToString();
			TArray<FAssetData> Remaining;
			if (IsPlainAscii(FPackageName::GetShortName(Name)) || (Watched->GetAssetsByPackageName(PackageName, Remaining, false, false) && Remaining.Num() > 0))
			{
				return;
			}
			const FString Key = KeyOfPackage(Name);
			if (TSet<FName>* Packages = PackagesByKey.Find(Key))
			{
				Packages->Remove(PackageName);
				if (Packages->Num() == 0)
				{
					PackagesByKey.Remove(Key);
				}
			}
		}

		IAssetRegistry* Watched = nullptr;
		TMap<FString, TSet<FName>> PackagesByKey;
	};
}

namespace SorvanixAssetPaths
{
	namespace
	{
		const FString GameRoot = TEXT("/Game/");

		/** What the engine refuses in an object name beyond what a package name refuses. */
		const TCHAR* const ObjectNameRefuses = TEXT("\"',/.:|&!~@#(){}[]=;^%$`");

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
		return Path.StartsWith(GameRoot) ? GameRoot + Path.Mid(GameRoot.Len()) : Path;
	}

	bool IsProjectPackageName(const FString& PackageName)
	{
		return PackageName.StartsWith(GameRoot) && FPackageName::IsValidLongPackageName(CanonicalProjectPath(PackageName));
	}

	FString WhyNotNewAssetFolder(const FString& Folder)
	{
		if (Folder.Equals(TEXT("/Game"), ESearchCase::IgnoreCase))
		{
			return FString();
		}
		FString Reason = WhyNotProjectPath(Folder);
		if (Reason.IsEmpty())
		{
			Reason = SorvanixNameRules::WhyNotAssetPathText(Folder);
		}
		return Reason.IsEmpty() ? SorvanixNameRules::WhyNotStorablePackage(CanonicalProjectPath(Folder), FString()) : Reason;
	}

	FString WhyNotProjectPath(const FString& Path)
	{
		FString Reason;
		if (!Path.Equals(TEXT("/Game"), ESearchCase::IgnoreCase))
		{
			FPackageName::IsValidLongPackageName(CanonicalProjectPath(Path), false, &Reason);
		}
		return Reason;
	}

	bool IsValidAssetName(const FString& Name, FString* OutReason, const FString& Folder)
	{
		// The file "<Name>.uasset" must fit in one file-name component, or the asset could never be saved.
		constexpr int32 MaxFileNameBytes = 255;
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
			FPackageName::IsValidLongPackageName(Root + TEXT("/") + Name, false, &Reason);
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
		const IAssetRegistry& Registry = IAssetRegistry::GetChecked();
		TArray<FAssetData> Records;
		Registry.GetAssetsByPackageName(FName(*PackagePath), Records, false, true);
		if (Records.Num() > 0)
		{
			return Records[0].PackageName.ToString();
		}
		if (FPackageName::DoesPackageExist(PackagePath))
		{
			return PackagePath;
		}
		if (UPackage* Loaded = FindPackage(nullptr, *PackagePath))
		{
			TArray<UObject*> TopLevel;
			Loaded->GetTopLevelObjects(TopLevel);
			if (TopLevel.ContainsByPredicate([](UObject* Object) { return IsValid(Object); }))
			{
				return Loaded->GetName();
			}
		}
		// The same letters in another Unicode form are the same name: an asset kept from before the
		// names were held to one form still counts. A plain name is its own composed form.
		const FString Folder = FPackageName::GetLongPackagePath(PackagePath);
		const FString Composed = SorvanixNameRules::ToComposedForm(FPackageName::GetShortName(PackagePath));
		Registry.GetAssetsByPackageName(FName(*(Folder + TEXT("/") + Composed)), Records, false, true);
		if (Records.Num() > 0)
		{
			return Records[0].PackageName.ToString();
		}
		return FUnicodeNameIndex::Get().Find(Folder, Composed);
	}

	TOptional<FAssetToolOutcome> RefuseTakenPackage(const FString& PackagePath, const FString& Except)
	{
		const FString Found = FindAssetAt(PackagePath);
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
		const FString Link = FPackageName::TryConvertLongPackageNameToFilename(PackageName, Filename, FPackageName::GetAssetPackageExtension())
			? GetPackageFolderLink(FPaths::ConvertRelativePathToFull(Filename)) : FString();
		if (!Link.IsEmpty())
		{
			// Saved there, the asset would leave the project: nothing would list it after a restart.
			return FAssetToolOutcome::Error(403, TEXT("LINKED_FOLDER"),
				FString::Printf(TEXT("%s: %s is a link, and the project's assets are read and saved only inside its own folders"), *What, *Link),
				{TEXT("Choose a folder of the project that is no link, or replace the link with the folder itself")});
		}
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
		if (Path.Contains(TEXT(".")) || !FPackageName::IsValidLongPackageName(Path, true))
		{
			return nullptr;
		}
		return StaticLoadObject(Class, nullptr, *(Path + TEXT(".") + FPackageName::GetLongPackageAssetName(Path)));
	}
}
