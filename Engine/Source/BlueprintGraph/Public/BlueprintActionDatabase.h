#pragma once

#include "CoreMinimal.h"
#include "Containers/Map.h"
#include "Templates/Function.h"
#include "UObject/GCObject.h"
#include "UObject/ObjectKey.h"

class UObject;
class UClass;
class UBlueprint;
class UBlueprintNodeSpawner;

/**
 * Every action the Blueprint add-node menu can offer, grouped by the class or asset that owns it:
 * node classes (flow control, casts, comments, ...), the Blueprint-callable functions and events of
 * every loaded class, the macros of the loaded macro libraries and the members of loaded
 * Blueprints. Built on first use and cached; an owner's entry is rebuilt by the Refresh calls
 * (compiling a Blueprint refreshes its entry). Game thread only.
 *
 * The spawners an entry held before a rebuild stay valid until the core ticker next ticks (the
 * host ticks it between requests): whoever still walks an old list or holds one of its spawners
 * within the request that rebuilt it keeps a live object. They are released at that tick, so
 * repeated compiles leave nothing behind for a collection.
 */
class FBlueprintActionDatabase : public FGCObject
{
public:
	using FActionList = TArray<UBlueprintNodeSpawner*>;
	/**
	 * Keyed by the owning class (functions, events, casts, node classes), enum, struct or asset
	 * (Blueprints, macro libraries); a key does not keep its owner and resolves to null once it is gone.
	 * A spawner is listed under one key only: it goes when that entry is rebuilt or cleared.
	 */
	using FActionRegistry = TMap<FObjectKey, FActionList>;

	/** Adds actions of node classes this module cannot see (animation nodes, asset players) under keys of its choosing. */
	using FActionProvider = TFunction<void(FActionRegistry& Registry)>;

	static FBlueprintActionDatabase& Get();

	/** The spawners are held here alone (retired ones until they are released). */
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	virtual FString GetReferencerName() const override { return TEXT("FBlueprintActionDatabase"); }
	/** The database when it was already made, else nullptr (nothing is built). */
	static FBlueprintActionDatabase* TryGet();

	/** The whole registry; the first call builds it, later calls only add Blueprints created or loaded since. */
	FActionRegistry const& GetAllActions();

	/** Drops everything and builds the registry again. */
	void RefreshAll();
	/** Rebuilds the entry of a Blueprint or macro library (members added, removed or renamed). */
	void RefreshAssetActions(UObject* AssetObject);
	/**
	 * Rebuilds the entry of a Blueprint at the next GetAllActions, once however often it changes
	 * before: a compile pays for its own class, not for the menu entries of every member it holds.
	 */
	void DeferAssetRefresh(UObject* AssetObject);
	/** Rebuilds the entry of a class (its functions and events and the cast to it). */
	void RefreshClassActions(UClass* Class);
	/** Removes the entry of an asset that is gone. */
	void ClearAssetActions(UObject* AssetObject);

	/** Number of spawners over all entries (builds the registry when needed). */
	int32 GetNumActions();

	/**
	 * Registers a provider that runs on every build, after the database's own actions, in
	 * registration order. Registering again under the same name replaces it. When the database is
	 * already built the provider runs at once.
	 */
	static void RegisterActionProvider(FName ProviderName, FActionProvider Provider);
	/** Forgets a provider; its actions go with the next RefreshAll. */
	static void UnregisterActionProvider(FName ProviderName);

	/** Object paths of the engine's standard macro libraries, in the order menus list them. */
	static const TArray<FString>& GetStandardMacroLibraryPaths();

private:
	FBlueprintActionDatabase();
	~FBlueprintActionDatabase();

	void BuildAll();
	void AddNodeClassActions();
	void AddAllClassActions();
	void AddStructActions();
	void AddEnumActions();
	void AddLoadedBlueprintActions();
	void ProcessPendingBlueprints();
	void BuildClassEntry(UClass* Class, FActionList& OutList);
	void BuildBlueprintEntry(UBlueprint* Blueprint, FActionList& OutList);
	/** Keeps the spawners an entry holds now for release at the next tick (call before replacing or removing it). */
	void RetireEntry(const FObjectKey& Key);
	/** Releases the spawners retired since the last tick. */
	void ReleaseRetiredSpawners();
	static TArray<TPair<FName, FActionProvider>>& GetProviders();

	FActionRegistry ActionRegistry;
	/** Spawners of replaced or removed entries, released at the next tick of the core ticker. */
	FActionList RetiredSpawners;
	/** Blueprints created, loaded or compiled since their entry was built, (re)built on the next GetAllActions. */
	TArray<UObject*> PendingBlueprints;
	bool bBuilt = false;
	bool bBuilding = false;
};
