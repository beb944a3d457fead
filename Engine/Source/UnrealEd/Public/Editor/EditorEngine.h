#pragma once

#include "CoreMinimal.h"
#include "Editor/Transactor.h"
#include "EditorSubsystem.h"
#include "UObject/Object.h"

/**
 * The editor: its undo history and its subsystems. There is one, GEditor, made by
 * UEditorEngine::InitializeEditor() (the host and tests call it after the object world starts).
 */
class UEditorEngine : public UObject
{
	DECLARE_CLASS(UEditorEngine, UObject)
public:
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);
	UEditorEngine() = default;

	/** Creates GEditor with its undo history and subsystems (once; later calls return it). */
	static UEditorEngine* InitializeEditor();
	/** Deinitialises the subsystems and clears GEditor. */
	static void ShutdownEditor();

	/** The undo history. */
	UTransactor* Trans = nullptr;

	int32 BeginTransaction(const TCHAR* TransactionContext, const FText& Description, UObject* PrimaryObject);
	int32 BeginTransaction(const FText& Description);
	int32 EndTransaction();
	void CancelTransaction(int32 Index);
	void ResetTransaction(const FText& Reason);
	bool UndoTransaction(bool bCanRedo = true);
	bool RedoTransaction();
	bool IsTransactionActive() const;
	bool CanTransact() const { return Trans != nullptr; }

	/** Plays an editor sound cue by its object path; headless, each request is recorded in PlayedEditorSounds. */
	void PlayEditorSound(const FString& SoundAssetName) const;
	mutable TArray<FString> PlayedEditorSounds;

	UEditorSubsystem* GetEditorSubsystemBase(const UClass* SubsystemClass) const;
	template <class T>
	T* GetEditorSubsystem() const
	{
		return (T*)GetEditorSubsystemBase(T::StaticClass());
	}

private:
	TArray<UEditorSubsystem*> Subsystems;
};
