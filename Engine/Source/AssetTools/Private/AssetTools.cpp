#include "AssetToolsModule.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Factories/Factory.h"
#include "Misc/FeedbackContext.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "ObjectTools.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

DEFINE_LOG_CATEGORY_STATIC(LogAssetTools, Log, All);

namespace
{
	constexpr const TCHAR* InvalidObjectNameCharacters = TEXT("\"' ,/.:|&!~\n\r\t@#(){}[]=;^%$`\\*?<>");

	FString TrimFolder(const FString& Path)
	{
		FString Result = Path;
		while (Result.Len() > 1 && Result.EndsWith(TEXT("/")))
		{
			Result.LeftChopInline(1);
		}
		return Result;
	}

	/** A live public object named like the package inside it, or any public top-level one. */
	bool PackageHoldsAsset(const FString& PackageName, const FString& AssetName)
	{
		UPackage* Package = FindPackage(nullptr, *PackageName);
		if (!Package)
		{
			return false;
		}
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		for (UObject* Object : TopLevel)
		{
			if (IsValid(Object) && (Object->HasAnyFlags(RF_Public) || Object->GetName().Equals(AssetName, ESearchCase::IgnoreCase)))
			{
				return true;
			}
		}
		return false;
	}

	/** Checks the name and folder and that nothing lives there; gives the package name. */
	bool CheckTarget(const FString& AssetName, const FString& PackagePath, FString& OutPackageName)
	{
		if (AssetName.IsEmpty())
		{
			UE_LOG(LogAssetTools, Warning, TEXT("An asset needs a name"));
			return false;
		}
		for (const TCHAR* Bad = InvalidObjectNameCharacters; *Bad; ++Bad)
		{
			int32 Found = INDEX_NONE;
			if (AssetName.FindChar(*Bad, Found))
			{
				UE_LOG(LogAssetTools, Warning, TEXT("Invalid character in asset name '%s'"), *AssetName);
				return false;
			}
		}
		OutPackageName = TrimFolder(PackagePath) + TEXT("/") + AssetName;
		FString Reason;
		if (!FPackageName::IsValidLongPackageName(OutPackageName, false, &Reason))
		{
			UE_LOG(LogAssetTools, Warning, TEXT("Invalid package name '%s': %s"), *OutPackageName, *Reason);
			return false;
		}
		if (PackageHoldsAsset(OutPackageName, AssetName) || FPackageName::DoesPackageExist(OutPackageName))
		{
			UE_LOG(LogAssetTools, Warning, TEXT("An asset already exists at '%s'"), *OutPackageName);
			return false;
		}
		return true;
	}

	/** A package for a new asset; an empty leftover of the same name is reused. */
	UPackage* MakePackage(const FString& PackageName)
	{
		UPackage* Package = CreatePackage(*PackageName);
		if (Package)
		{
			Package->SetPackageFlags(PKG_NewlyCreated);
			Package->SetLoadedPath(FString());
		}
		return Package;
	}

	void DiscardIfEmpty(UPackage* Package)
	{
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		if (!TopLevel.ContainsByPredicate([](UObject* Object) { return IsValid(Object); }))
		{
			UnloadPackage(Package);
		}
	}

	/**
	 * The objects that belong to an asset though they sit beside it in its package: the classes it
	 * generated (a Blueprint's class and skeleton class) and their default objects. They move and
	 * rename with the asset.
	 */
	TArray<UObject*> CompanionsOf(UObject* Asset)
	{
		TArray<UObject*> Companions;
		TArray<UObject*> TopLevel;
		Asset->GetPackage()->GetTopLevelObjects(TopLevel);
		for (UObject* Object : TopLevel)
		{
			UClass* Class = Cast<UClass>(Object);
			if (Class && IsValid(Class) && Class->ClassGeneratedBy == Asset)
			{
				Companions.Add(Class);
				if (UObject* Defaults = Class->GetDefaultObject(false))
				{
					Companions.AddUnique(Defaults);
				}
			}
		}
		return Companions;
	}

	/** A generated class's name for the asset's new name: "<Old>_C" and "SKEL_<Old>_C" follow it; any other keeps its name. */
	FString CompanionClassName(const FString& ClassName, const FString& OldAssetName, const FString& NewAssetName)
	{
		for (const TCHAR* Prefix : {TEXT(""), TEXT("SKEL_")})
		{
			if (ClassName.Equals(FString(Prefix) + OldAssetName + TEXT("_C"), ESearchCase::CaseSensitive))
			{
				return FString(Prefix) + NewAssetName + TEXT("_C");
			}
		}
		return ClassName;
	}

	/** Moves the companions into NewPackage under names that follow the asset's new name; classes first, their default objects after. */
	bool MoveCompanions(const TArray<UObject*>& Companions, UPackage* NewPackage, const FString& OldAssetName, const FString& NewAssetName)
	{
		for (UObject* Object : Companions)
		{
			if (UClass* Class = Cast<UClass>(Object))
			{
				const FString NewName = CompanionClassName(Class->GetName(), OldAssetName, NewAssetName);
				if ((Class->GetOuter() != NewPackage || !Class->GetName().Equals(NewName, ESearchCase::CaseSensitive))
					&& !Class->Rename(*NewName, NewPackage, REN_DontCreateRedirectors))
				{
					return false;
				}
			}
		}
		for (UObject* Object : Companions)
		{
			if (Object->HasAnyFlags(RF_ClassDefaultObject))
			{
				const FString NewName = Object->GetClass()->GetDefaultObjectName().ToString();
				if ((Object->GetOuter() != NewPackage || !Object->GetName().Equals(NewName, ESearchCase::CaseSensitive))
					&& !Object->Rename(*NewName, NewPackage, REN_DontCreateRedirectors))
				{
					return false;
				}
			}
		}
		return true;
	}

	/** The objects of a renamed asset that other packages name by path, with their names before the rename: the asset and its generated classes. */
	TArray<TPair<FName, UObject*>> RedirectedObjects(UObject* Asset, const TArray<UObject*>& Companions)
	{
		TArray<TPair<FName, UObject*>> Redirected;
		Redirected.Emplace(Asset->GetFName(), Asset);
		for (UObject* Companion : Companions)
		{
			if (Companion->IsA(UClass::StaticClass()))
			{
				Redirected.Emplace(Companion->GetFName(), Companion);
			}
		}
		return Redirected;
	}

	/** Puts a redirector under each old name into the old package, pointing at the object that now lives elsewhere. */
	void LeaveRedirectors(UPackage* OldPackage, const TArray<TPair<FName, UObject*>>& Redirected)
	{
		for (const TPair<FName, UObject*>& Entry : Redirected)
		{
			UObjectRedirector* Redirector = NewObject<UObjectRedirector>(OldPackage, UObjectRedirector::StaticClass(), Entry.Key, RF_Public | RF_Standalone);
			Redirector->DestinationObject = Entry.Value;
			if (!Entry.Value->IsA(UClass::StaticClass()))
			{
				// The registry's record of the old path now tells what the package holds.
				FAssetRegistryModule::AssetCreated(Redirector);
			}
		}
	}

	/**
	 * A rename back to a name the asset had: the package there holds nothing but redirectors to the
	 * asset or its classes. They give way (the asset takes their place) and true is returned.
	 */
	bool ClearRedirectorsBackTo(const FString& PackageName, UObject* Asset, const TArray<UObject*>& Companions)
	{
		UPackage* Package = FindPackage(nullptr, *PackageName);
		if (!Package && FPackageName::DoesPackageExist(PackageName))
		{
			Package = LoadPackage(nullptr, *PackageName, LOAD_NoWarn | LOAD_Quiet);
		}
		if (!Package)
		{
			return false;
		}
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		TArray<UObjectRedirector*> Redirectors;
		for (UObject* Object : TopLevel)
		{
			UObjectRedirector* Redirector = Cast<UObjectRedirector>(Object);
			const UObject* Destination = Redirector ? UObjectRedirector::Follow(Redirector) : nullptr;
			if (IsValid(Object) && !Object->HasAnyFlags(RF_ClassDefaultObject) && Destination != Asset && !Companions.Contains(Destination))
			{
				return false;
			}
			if (Redirector)
			{
				Redirectors.Add(Redirector);
			}
		}
		for (UObjectRedirector* Redirector : Redirectors)
		{
			FAssetRegistryModule::AssetDeleted(Redirector);
			Redirector->Rename(nullptr, GetTransientPackage(), REN_DontCreateRedirectors);
			Redirector->ClearFlags(RF_Public | RF_Standalone);
			Redirector->MarkAsGarbage();
		}
		return Redirectors.Num() > 0;
	}

	class FAssetTools final : public IAssetTools
	{
	public:
		virtual UObject* CreateAsset(const FString& AssetName, const FString& PackagePath, UClass* AssetClass, UFactory* Factory, FName CallingContext) override
		{
			UClass* Class = AssetClass ? AssetClass : (Factory ? Factory->GetSupportedClass() : nullptr);
			FString PackageName;
			if (!Class || !CheckTarget(AssetName, PackagePath, PackageName))
			{
				return nullptr;
			}
			if (Factory && !Factory->ConfigureProperties())
			{
				return nullptr;
			}
			UPackage* Package = MakePackage(PackageName);
			if (!Package)
			{
				return nullptr;
			}
			UFactory* UsedFactory = Factory ? Factory : NewObject<UFactory>(GetTransientPackage());
			UObject* Asset = UsedFactory->FactoryCreateNew(Class, Package, FName(*AssetName), RF_Public | RF_Standalone | RF_Transactional, nullptr, GWarn, CallingContext);
			if (!IsValid(Asset))
			{
				UE_LOG(LogAssetTools, Warning, TEXT("The factory made no asset for '%s'"), *PackageName);
				DiscardIfEmpty(Package);
				return nullptr;
			}
			Asset->MarkPackageDirty();
			FAssetRegistryModule::AssetCreated(Asset);
			return Asset;
		}

		virtual UObject* DuplicateAsset(const FString& AssetName, const FString& PackagePath, UObject* OriginalObject) override
		{
			FString PackageName;
			if (!IsValid(OriginalObject) || !CheckTarget(AssetName, PackagePath, PackageName))
			{
				return nullptr;
			}
			UPackage* Package = MakePackage(PackageName);
			if (!Package)
			{
				return nullptr;
			}
			UObject* Copy = StaticDuplicateObject(OriginalObject, Package, FName(*AssetName));
			if (!IsValid(Copy))
			{
				DiscardIfEmpty(Package);
				return nullptr;
			}
			Copy->SetFlags(RF_Public | RF_Standalone | RF_Transactional);
			Copy->MarkPackageDirty();
			FAssetRegistryModule::AssetCreated(Copy);
			return Copy;
		}

		virtual bool RenameAssets(const TArray<FAssetRenameData>& AssetsAndNames) override
		{
			bool bAllRenamed = true;
			for (const FAssetRenameData& Entry : AssetsAndNames)
			{
				bAllRenamed = RenameOne(Entry) && bAllRenamed;
			}
			return bAllRenamed;
		}

		virtual void CreateUniqueAssetName(const FString& InBasePackageName, const FString& InSuffix, FString& OutPackageName, FString& OutAssetName) override
		{
			const FString Base = InBasePackageName + InSuffix;
			OutPackageName = Base;
			for (int32 Number = 1; PackageHoldsAsset(OutPackageName, FPackageName::GetLongPackageAssetName(OutPackageName)) || FPackageName::DoesPackageExist(OutPackageName); ++Number)
			{
				OutPackageName = FString::Printf(TEXT("%s_%d"), *Base, Number);
			}
			OutAssetName = FPackageName::GetLongPackageAssetName(OutPackageName);
		}

	private:
		/** Packages of loaded objects outside the asset's package that refer to the asset, to an object inside it, or to its generated classes. */
		static void GatherLoadedReferencerPackages(UObject* Asset, const TArray<UObject*>& Companions, TSet<UPackage*>& OutPackages)
		{
			const UPackage* Package = Asset->GetPackage();
			const auto BelongsToAsset = [Asset, &Companions](const UObject* Reference)
			{
				if (Reference == Asset || Reference->IsIn(Asset))
				{
					return true;
				}
				for (const UObject* Companion : Companions)
				{
					if (Reference == Companion || Reference->IsIn(Companion))
					{
						return true;
					}
				}
				return false;
			};
			for (UPackage* Candidate : ObjectTools::GatherLoadedPackagesThatMayRefer(Package))
			{
				// One holder is enough to mark its package.
				ForEachObjectWithPackage(Candidate, [&BelongsToAsset, Candidate, &OutPackages](UObject* Holder)
					{
						if (Holder->IsA(UField::StaticClass()))
						{
							return true;
						}
						bool bRefers = false;
						ForEachObjectReference(Holder, [&BelongsToAsset, &bRefers](UObject*& Reference) {
							bRefers = bRefers || (Reference && BelongsToAsset(Reference));
						});
						if (bRefers)
						{
							OutPackages.Add(Candidate);
						}
						return !bRefers;
					});
			}
		}

		bool RenameOne(const FAssetRenameData& Entry)
		{
			UObject* Asset = Entry.Asset.Get();
			if (!IsValid(Asset) || !Asset->GetPackage())
			{
				return false;
			}
			UPackage* OldPackage = Asset->GetPackage();
			const FString OldPackageName = OldPackage->GetName();
			const FString OldObjectPath = Asset->GetPathName();
			const FString NewName = Entry.NewName.IsEmpty() ? Asset->GetName() : Entry.NewName;
			const FString NewFolder = TrimFolder(Entry.NewPackagePath.IsEmpty() ? FPackageName::GetLongPackagePath(OldPackageName) : Entry.NewPackagePath);
			if ((NewFolder + TEXT("/") + NewName).Equals(OldPackageName, ESearchCase::CaseSensitive) && NewName.Equals(Asset->GetName(), ESearchCase::CaseSensitive))
			{
				return true;
			}
			FString NewPackageName;
			const bool bSamePackageOtherCase = (NewFolder + TEXT("/") + NewName).Equals(OldPackageName, ESearchCase::IgnoreCase);
			const TArray<UObject*> Companions = CompanionsOf(Asset);
			const bool bBackToOwnRedirector = !bSamePackageOtherCase && ClearRedirectorsBackTo(NewFolder + TEXT("/") + NewName, Asset, Companions);
			if (!bSamePackageOtherCase && !bBackToOwnRedirector && !CheckTarget(NewName, NewFolder, NewPackageName))
			{
				return false;
			}
			NewPackageName = NewFolder + TEXT("/") + NewName;

			// Packages that refer to the asset are loaded first, so their references resolve to the
			// object and follow it to its new name.
			IAssetRegistry& Registry = IAssetRegistry::GetChecked();
			TArray<FName> Referencers;
			Registry.GetReferencers(FName(*OldPackageName), Referencers);
			TArray<UPackage*> LoadedReferencers;
			for (const FName& Referencer : Referencers)
			{
				const FString ReferencerName = Referencer.ToString();
				if (ReferencerName.Equals(OldPackageName, ESearchCase::IgnoreCase) || FPackageName::IsScriptPackage(ReferencerName))
				{
					continue;
				}
				if (UPackage* Loaded = LoadPackage(nullptr, *ReferencerName))
				{
					LoadedReferencers.Add(Loaded);
				}
			}

			// Loaded objects elsewhere keep pointing at the object through the move; their packages
			// now hold the new path and need saving, as the editor's fix-up leaves them.
			const FString OldAssetName = Asset->GetName();
			TSet<UPackage*> DirtiedReferencers;
			GatherLoadedReferencerPackages(Asset, Companions, DirtiedReferencers);

			const TArray<TPair<FName, UObject*>> Redirected = RedirectedObjects(Asset, Companions);
			UPackage* NewPackage = nullptr;
			if (bSamePackageOtherCase)
			{
				// Only the letter case changes: the package keeps its objects and its file until it is saved.
				if (!OldPackage->Rename(*NewPackageName, nullptr, REN_DontCreateRedirectors)
					|| (!Asset->GetName().Equals(NewName, ESearchCase::CaseSensitive) && !Asset->Rename(*NewName, nullptr, REN_DontCreateRedirectors)))
				{
					return false;
				}
				NewPackage = OldPackage;
			}
			else
			{
				// Back on an old path of its own, the asset takes its package there again, and so its file
				// (a save in another letter case replaces the file of the old spelling).
				NewPackage = bBackToOwnRedirector ? FindPackage(nullptr, *NewPackageName) : nullptr;
				if (NewPackage && !NewPackage->GetName().Equals(NewPackageName, ESearchCase::CaseSensitive) && !NewPackage->Rename(*NewPackageName, nullptr, REN_DontCreateRedirectors))
				{
					return false;
				}
				if (!NewPackage)
				{
					if (UPackage* Leftover = FindPackage(nullptr, *NewPackageName))
					{
						UnloadPackage(Leftover);
					}
					NewPackage = MakePackage(NewPackageName);
				}
				if (!NewPackage || !Asset->Rename(*NewName, NewPackage, REN_DontCreateRedirectors))
				{
					return false;
				}
			}
			// Left behind, a generated class would keep answering to the old path and be saved there.
			if (!MoveCompanions(Companions, NewPackage, OldAssetName, NewName))
			{
				return false;
			}
			if (NewPackage != OldPackage && FPackageName::DoesPackageExist(OldPackageName))
			{
				// The old file keeps the asset until this package is saved; then it holds the redirectors,
				// and every package on disk that names the old path still finds the asset.
				LeaveRedirectors(OldPackage, Redirected);
				OldPackage->SetDirtyFlag(true);
			}
			else if (NewPackage != OldPackage)
			{
				// Never saved: nothing on disk names the old path, and the loaded referencers follow the object.
				DiscardIfEmpty(OldPackage);
			}
			NewPackage->SetDirtyFlag(true);

			for (UPackage* Referencer : DirtiedReferencers)
			{
				Referencer->SetDirtyFlag(true);
			}
			for (UPackage* Referencer : LoadedReferencers)
			{
				Referencer->SetDirtyFlag(true);
				Registry.ReplaceDependency(Referencer->GetFName(), FName(*OldPackageName), NewPackage->GetFName());
			}
			Registry.AssetRenamed(Asset, OldObjectPath);
			return true;
		}
	};
}

void FAssetToolsModule::StartupModule()
{
}

void FAssetToolsModule::ShutdownModule()
{
}

IAssetTools& FAssetToolsModule::Get() const
{
	static FAssetTools Tools;
	return Tools;
}

FAssetToolsModule& FAssetToolsModule::GetModule()
{
	return FModuleManager::LoadModuleChecked<FAssetToolsModule>(TEXT("AssetTools"));
}

IMPLEMENT_MODULE(FAssetToolsModule, AssetTools)
