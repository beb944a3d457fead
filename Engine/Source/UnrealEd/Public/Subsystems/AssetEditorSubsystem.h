#pragma once

#include "CoreMinimal.h"
#include "EditorSubsystem.h"

/** An open asset editor window. */
class IAssetEditorInstance
{
public:
	virtual ~IAssetEditorInstance() = default;

	/** "BlueprintEditor", "MaterialEditor", ... */
	virtual FName GetEditorName() const = 0;
	/** Brings the editor to the front (and shows ObjectToFocusOn when given). */
	virtual void FocusWindow(UObject* ObjectToFocusOn = nullptr) = 0;
	/** Closes the editor; false when it refuses. */
	virtual bool CloseWindow() = 0;
	virtual bool IsPrimaryEditor() const { return true; }
	/** The objects the editor works on (the asset, or the editor's working copy of it). */
	virtual const TArray<UObject*>& GetEditingObjects() const = 0;
	/** Seconds (platform clock) when the editor was last brought to the front. */
	virtual double GetLastActivationTime() const = 0;
};

/**
 * Tracks which assets are open in which editors, in the order they were opened. Editors for a
 * class come from the factory registered for the nearest class; other assets get a plain editor
 * named after their class ("<Class>Editor").
 */
class UAssetEditorSubsystem : public UEditorSubsystem
{
	DECLARE_CLASS(UAssetEditorSubsystem, UEditorSubsystem)
public:
	using FAssetEditorFactory = TFunction<TSharedPtr<IAssetEditorInstance>(UObject* Asset)>;

	UAssetEditorSubsystem() = default;
	/** An open editor keeps its asset. */
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	virtual void Initialize() override;
	virtual void Deinitialize() override;

	/** Opens (or focuses) the editor for the asset; false for a null or destroyed asset. */
	bool OpenEditorForAsset(UObject* Asset);
	/** Loads the asset at the object path and opens it. */
	bool OpenEditorForAsset(const FString& AssetPathName);
	bool OpenEditorForAssets(const TArray<UObject*>& Assets);
	/** Closes every editor of the asset; returns how many closed. */
	int32 CloseAllEditorsForAsset(UObject* Asset);
	void CloseAllAssetEditors();
	/** The assets being edited, in the order their editors opened. */
	TArray<UObject*> GetAllEditedAssets();
	/** The editor open on the asset, or null; focuses it when asked. */
	IAssetEditorInstance* FindEditorForAsset(UObject* Asset, bool bFocusIfOpen);
	TArray<IAssetEditorInstance*> FindEditorsForAsset(UObject* Asset);

	/** Makes editors of AssetClass (and its subclasses) with Factory. */
	void RegisterEditorFactory(const UClass* AssetClass, FAssetEditorFactory Factory);
	void UnregisterEditorFactory(const UClass* AssetClass);

	TMulticastDelegate<void(UObject*, IAssetEditorInstance*)>& OnAssetOpenedInEditor() { return AssetOpenedEvent; }
	TMulticastDelegate<void(UObject*, IAssetEditorInstance*)>& OnAssetClosedInEditor() { return AssetClosedEvent; }

private:
	struct FOpenEditor
	{
		UObject* Asset = nullptr;
		TSharedPtr<IAssetEditorInstance> Editor;
	};

	void OnObjectDestroyed(UObject* Object);

	TArray<FOpenEditor> OpenEditors;
	TArray<TPair<const UClass*, FAssetEditorFactory>> Factories;
	FDelegateHandle DestroyedHandle;
	TMulticastDelegate<void(UObject*, IAssetEditorInstance*)> AssetOpenedEvent;
	TMulticastDelegate<void(UObject*, IAssetEditorInstance*)> AssetClosedEvent;
};
