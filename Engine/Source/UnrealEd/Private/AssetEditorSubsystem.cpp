/*
 * Tracks which editors are open for which assets and opens new ones from registered per-class
 * factories. OpenEditors pairs each asset with its editor, and Factories maps asset classes to
 * factory callables. Opening an asset reuses an open editor when there is one; otherwise it uses
 * the factory for the most derived matching class, or a windowless plain editor when no factory
 * matches. Opening and closing broadcast AssetOpenedEvent and AssetClosedEvent. Initialize must
 * run before use so that destroyed assets close their editors, and Deinitialize closes everything
 * before unsubscribing.
 */
#include "Subsystems/AssetEditorSubsystem.h"

#include "HAL/PlatformTime.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

// The subsystem registers no reflected properties, so the registrar is left untouched.
IMPLEMENT_CLASS(UAssetEditorSubsystem, TEXT("/Script/UnrealEd"), CLASS_Transient)
void UAssetEditorSubsystem::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

namespace
{
	/** The editor an asset gets when no factory is registered for its class: it edits the asset itself. */
	class FPlainAssetEditor final : public IAssetEditorInstance
	{
	public:
		// The name is the asset class name with "Editor" appended, and the activation time starts
		// at construction.
		explicit FPlainAssetEditor(UObject* Asset)
			: EditorName(*(Asset->GetClass()->GetName() + TEXT("Editor")))
			, LastActivationTime(FPlatformTime::Seconds())
		{
			Editing.Add(Asset);
		}
		virtual FName GetEditorName() const override { return EditorName; }
		// There is no window, so focusing only refreshes the activation time.
		virtual void FocusWindow(UObject* ObjectToFocusOn) override
		{
			(void)ObjectToFocusOn;
			LastActivationTime = FPlatformTime::Seconds();
		}
		// Always succeeds, so CloseAllEditorsForAsset always removes a plain editor.
		virtual bool CloseWindow() override { return true; }
		virtual const TArray<UObject*>& GetEditingObjects() const override { return Editing; }
		virtual double GetLastActivationTime() const override { return LastActivationTime; }

	private:
		FName EditorName;
		TArray<UObject*> Editing;
		double LastActivationTime;
	};
}

// Reports every open editor's asset to the collector so an asset stays referenced while an editor
// for it is listed.
void UAssetEditorSubsystem::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UAssetEditorSubsystem* This = (UAssetEditorSubsystem*)InThis;
	for (FOpenEditor& Open : This->OpenEditors)
	{
		Collector.AddReferencedObject(Open.Asset, This);
	}
	Super::AddReferencedObjects(InThis, Collector);
}

void UAssetEditorSubsystem::Initialize()
{
	// The handle is kept so Deinitialize can unbind; the binding holds a raw this pointer, so it
	// must be removed before the subsystem goes away.
	DestroyedHandle = FCoreUObjectDelegates::GetOnObjectDestroyed().AddRaw(this, &UAssetEditorSubsystem::OnObjectDestroyed);
}

void UAssetEditorSubsystem::Deinitialize()
{
	// Editors are closed first, while the destroyed-object callback is still bound.
	CloseAllAssetEditors();
	FCoreUObjectDelegates::GetOnObjectDestroyed().Remove(DestroyedHandle);
}

void UAssetEditorSubsystem::OnObjectDestroyed(UObject* Object)
{
	// The reverse scan in CloseAllEditorsForAsset runs only when some entry holds this object.
	if (OpenEditors.ContainsByPredicate([Object](const FOpenEditor& Open) { return Open.Asset == Object; }))
	{
		CloseAllEditorsForAsset(Object);
	}
}

bool UAssetEditorSubsystem::OpenEditorForAsset(UObject* Asset)
{
	if (!IsValid(Asset))
	{
		return false;
	}
	// An already open asset gets its first editor focused and returns true; no second editor is
	// made and no event fires.
	if (FindEditorForAsset(Asset, true))
	{
		return true;
	}
	const FAssetEditorFactory* Factory = nullptr;
	// Depth counts the classes from a factory's key up to the root, so UObject has depth 1 and a
	// direct subclass has depth 2. Starting at -1 lets the first match win, and the strict
	// comparison keeps the earlier entry on a tie.
	int32 BestDepth = -1;
	for (const TPair<const UClass*, FAssetEditorFactory>& Entry : Factories)
	{
		if (!Asset->IsA(Entry.Key))
		{
			continue;
		}
		int32 Depth = 0;
		for (const UClass* Class = Entry.Key; Class; Class = Class->GetSuperClass())
		{
			++Depth;
		}
		if (Depth > BestDepth)
		{
			BestDepth = Depth;
			Factory = &Entry.Value;
		}
	}
	// A factory that returns null makes the call fail with nothing recorded or broadcast; with no
	// matching factory, the plain editor is used.
	TSharedPtr<IAssetEditorInstance> Editor = Factory ? (*Factory)(Asset) : TSharedPtr<IAssetEditorInstance>(MakeShared<FPlainAssetEditor>(Asset));
	if (!Editor.IsValid())
	{
		return false;
	}
	FOpenEditor& Open = OpenEditors[OpenEditors.AddDefaulted()];
	Open.Asset = Asset;
	Open.Editor = Editor;
	// Focusing before the broadcast gives listeners an editor with a current activation time.
	Editor->FocusWindow(nullptr);
	AssetOpenedEvent.Broadcast(Asset, Editor.Get());
	return true;
}

bool UAssetEditorSubsystem::OpenEditorForAsset(const FString& AssetPathName)
{
	// A path that fails to load gives null, which the IsValid check rejects with false.
	return OpenEditorForAsset(StaticLoadObject(UObject::StaticClass(), nullptr, *AssetPathName));
}

bool UAssetEditorSubsystem::OpenEditorForAssets(const TArray<UObject*>& Assets)
{
	// An empty list yields false. The call comes before the && so every asset is still opened
	// after an earlier failure.
	bool bAll = Assets.Num() > 0;
	for (UObject* Asset : Assets)
	{
		bAll = OpenEditorForAsset(Asset) && bAll;
	}
	return bAll;
}

int32 UAssetEditorSubsystem::CloseAllEditorsForAsset(UObject* Asset)
{
	int32 Closed = 0;
	// Walks backwards so RemoveAt does not shift entries that have not been visited yet.
	for (int32 Index = OpenEditors.Num() - 1; Index >= 0; --Index)
	{
		if (OpenEditors[Index].Asset != Asset)
		{
			continue;
		}
		// The copy keeps the editor's shared pointer alive past RemoveAt so the broadcast still
		// has it.
		const FOpenEditor Open = OpenEditors[Index];
		// An editor that refuses to close stays listed and is not counted.
		if (Open.Editor->CloseWindow())
		{
			OpenEditors.RemoveAt(Index);
			AssetClosedEvent.Broadcast(Asset, Open.Editor.Get());
			++Closed;
		}
	}
	return Closed;
}

void UAssetEditorSubsystem::CloseAllAssetEditors()
{
	// A snapshot of the assets is taken first, because each close removes entries from
	// OpenEditors.
	TArray<UObject*> Assets = GetAllEditedAssets();
	for (UObject* Asset : Assets)
	{
		CloseAllEditorsForAsset(Asset);
	}
}

TArray<UObject*> UAssetEditorSubsystem::GetAllEditedAssets()
{
	TArray<UObject*> Assets;
	for (const FOpenEditor& Open : OpenEditors)
	{
		if (IsValid(Open.Asset))
		{
			// An asset with several editors appears once.
			Assets.AddUnique(Open.Asset);
		}
	}
	return Assets;
}

IAssetEditorInstance* UAssetEditorSubsystem::FindEditorForAsset(UObject* Asset, bool bFocusIfOpen)
{
	for (const FOpenEditor& Open : OpenEditors)
	{
		// A null Asset matches nothing; only the first matching editor is returned.
		if (Open.Asset == Asset && Asset)
		{
			if (bFocusIfOpen)
			{
				Open.Editor->FocusWindow(nullptr);
			}
			return Open.Editor.Get();
		}
	}
	return nullptr;
}

TArray<IAssetEditorInstance*> UAssetEditorSubsystem::FindEditorsForAsset(UObject* Asset)
{
	TArray<IAssetEditorInstance*> Editors;
	for (const FOpenEditor& Open : OpenEditors)
	{
		if (Open.Asset == Asset && Asset)
		{
			Editors.Add(Open.Editor.Get());
		}
	}
	return Editors;
}

void UAssetEditorSubsystem::RegisterEditorFactory(const UClass* AssetClass, FAssetEditorFactory Factory)
{
	// Removing first keeps one factory per class, so re-registering replaces the factory and moves
	// it to the end of the list.
	UnregisterEditorFactory(AssetClass);
	Factories.Emplace(AssetClass, MoveTemp(Factory));
}

void UAssetEditorSubsystem::UnregisterEditorFactory(const UClass* AssetClass)
{
	// Only entries whose key is exactly this class are removed; factories for subclasses stay.
	Factories.RemoveAll([AssetClass](const TPair<const UClass*, FAssetEditorFactory>& Entry) { return Entry.Key == AssetClass; });
}
