/*
 * Creates and tears down the one global editor object and forwards transaction calls to its undo
 * buffer. InitializeEditor returns the existing GEditor when there is one. Otherwise it builds a
 * rooted engine that owns a transaction buffer and an asset editor subsystem, publishes GEditor,
 * initializes the subsystems and then loads the input settings. ShutdownEditor undoes these steps
 * in reverse. Every transaction wrapper returns INDEX_NONE, 0 or false when no buffer exists.
 */
#include "Editor.h"

#include "Editor/TransBuffer.h"
#include "GameFramework/InputSettings.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

UEditorEngine* GEditor = nullptr;

IMPLEMENT_CLASS(UEditorEngine, TEXT("/Script/UnrealEd"), CLASS_Transient)
void UEditorEngine::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

IMPLEMENT_CLASS(UEditorSubsystem, TEXT("/Script/EditorSubsystem"), CLASS_Abstract | CLASS_Transient)
void UEditorSubsystem::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

void UEditorEngine::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UEditorEngine* This = (UEditorEngine*)InThis;
	// Reporting the buffer and the subsystems ties their lifetime to the rooted editor, so garbage
	// collection keeps them as long as the editor stays rooted.
	Collector.AddReferencedObject(This->Trans, This);
	Collector.AddReferencedObjects(This->Subsystems, This);
	Super::AddReferencedObjects(InThis, Collector);
}

void UEditorEngine::PlayEditorSound(const FString& SoundAssetName) const
{
	// Only the name is recorded in PlayedEditorSounds, and an empty name is ignored.
	if (!SoundAssetName.IsEmpty())
	{
		PlayedEditorSounds.Add(SoundAssetName);
	}
}

UEditorEngine* UEditorEngine::InitializeEditor()
{
	// A repeat call returns the existing editor and never builds a second one.
	if (GEditor)
	{
		return GEditor;
	}
	InitCoreUObject();
	UEditorEngine* Editor = NewObject<UEditorEngine>(GetTransientPackage(), UEditorEngine::StaticClass(), FName(TEXT("EditorEngine")), RF_Transient);
	// Rooting keeps the editor out of garbage collection until ShutdownEditor removes it from the
	// root.
	Editor->AddToRoot();
	Editor->Trans = NewObject<UTransBuffer>(Editor, UTransBuffer::StaticClass(), FName(TEXT("TransBuffer")), RF_Transient);
	UAssetEditorSubsystem* AssetEditors = NewObject<UAssetEditorSubsystem>(Editor, UAssetEditorSubsystem::StaticClass(), FName(TEXT("AssetEditorSubsystem")), RF_Transient);
	Editor->Subsystems.Add(AssetEditors);
	// GEditor is set before Initialize runs, so a subsystem that reaches the editor through
	// GEditor already finds it.
	GEditor = Editor;
	for (UEditorSubsystem* Subsystem : Editor->Subsystems)
	{
		Subsystem->Initialize();
	}
	// Config classes read their settings when the editor starts: input events know the project's
	// mappings before anything builds the node menu.
	UInputSettings::GetInputSettings()->LoadConfig();
	return Editor;
}

void UEditorEngine::ShutdownEditor()
{
	if (!GEditor)
	{
		return;
	}
	UEditorEngine* Editor = GEditor;
	// Deinitialize runs in the reverse order of Initialize.
	for (int32 Index = Editor->Subsystems.Num() - 1; Index >= 0; --Index)
	{
		Editor->Subsystems[Index]->Deinitialize();
	}
	Editor->Subsystems.Empty();
	if (Editor->Trans)
	{
		// Clears the undo history, so no recorded state outlives the editor.
		Editor->Trans->Reset(FText::GetEmpty());
	}
	Editor->RemoveFromRoot();
	// With GEditor cleared, a later InitializeEditor call builds a fresh engine.
	GEditor = nullptr;
}

int32 UEditorEngine::BeginTransaction(const TCHAR* TransactionContext, const FText& Description, UObject* PrimaryObject)
{
	// INDEX_NONE tells FScopedTransaction that no transaction was opened.
	return Trans ? Trans->Begin(TransactionContext, Description, PrimaryObject) : INDEX_NONE;
}

int32 UEditorEngine::BeginTransaction(const FText& Description)
{
	return BeginTransaction(TEXT(""), Description, nullptr);
}

int32 UEditorEngine::EndTransaction()
{
	return Trans ? Trans->End() : 0;
}

void UEditorEngine::CancelTransaction(int32 Index)
{
	if (Trans)
	{
		Trans->Cancel(Index);
	}
}

void UEditorEngine::ResetTransaction(const FText& Reason)
{
	if (Trans)
	{
		Trans->Reset(Reason);
	}
}

bool UEditorEngine::UndoTransaction(bool bCanRedo)
{
	return Trans && Trans->Undo(bCanRedo);
}

bool UEditorEngine::RedoTransaction()
{
	return Trans && Trans->Redo();
}

bool UEditorEngine::IsTransactionActive() const
{
	return Trans && Trans->IsActive();
}

UEditorSubsystem* UEditorEngine::GetEditorSubsystemBase(const UClass* SubsystemClass) const
{
	// The first subsystem of the class or of a subclass wins, and nullptr is returned when none
	// matches.
	for (UEditorSubsystem* Subsystem : Subsystems)
	{
		if (Subsystem->IsA(SubsystemClass))
		{
			return Subsystem;
		}
	}
	return nullptr;
}
