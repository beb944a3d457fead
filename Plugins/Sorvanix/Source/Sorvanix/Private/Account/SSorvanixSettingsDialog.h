#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Templates/Function.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SEditableTextBox;
class STextBlock;
struct FSorvanixAgentConfig;

/** One provider's row of the key dialog. */
struct FProviderKeyEntry
{
	FText DisplayName;
	/** The environment variable that can supply the key instead. */
	FString EnvVar;
	/** Whether a key is in effect now, in the module's live configuration. */
	TFunction<bool()> HasKey;
	/** Stores the key and puts it into effect; false when the store refused it, OutReason saying why. */
	TFunction<bool(const FString& Key, FString& OutReason)> SaveKey;
	/** Deletes the stored key and falls back to the environment; false when the file stays, and then the live key stays too. */
	TFunction<bool()> ClearKey;
	TSharedPtr<SEditableTextBox> KeyBox;
	TSharedPtr<STextBlock> StatusText;
};

/** The live configuration field each row edits. */
enum class EProviderKeyField : uint8
{
	Anthropic,
	OpenAI,
	Minimax,
};

/** Replaces one key field of the module's live configuration; the next run uses it. Saves nothing. */
void ApplyKeyToAgentConfig(EProviderKeyField Field, const FString& Key);

namespace SorvanixSettingsDialog
{
	/** A row's entry over the key store's functions for one provider and the live field they feed. */
	FProviderKeyEntry MakeEntry(const FText& Name, const TCHAR* EnvVar, EProviderKeyField Field, TFunction<bool()> HasKey,
		bool (*Save)(const FString&, FString*), bool (*Clear)());
}

/** The native window for the provider keys: see, save and clear each provider's key. */
class SSorvanixSettingsDialog : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SSorvanixSettingsDialog) {}
	SLATE_END_ARGS()

	virtual ~SSorvanixSettingsDialog() override;

	/** Opens one more non-modal window holding a new dialog; returns the window. Game thread. */
	static TSharedRef<class SWindow> Open();

	void Construct(const FArguments& InArgs);

	static TArray<FProviderKeyEntry> BuildProviderTable();

	/** The rows, for the panel's own tests of the form. */
	TArray<FProviderKeyEntry>& GetRows() { return Rows; }

private:
	TSharedRef<SWidget> BuildProviderRow(int32 Index);
	FReply HandleSaveKey(int32 Index);
	FReply HandleClearKey(int32 Index);
	void RefreshStatus(int32 Index);
	void ShowFailure(int32 Index, const FText& Message);

	TArray<FProviderKeyEntry> Rows;
};
