#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/InputChord.h"
#include "Textures/SlateIcon.h"
#include "Types/SlateEnums.h"

/** A named group of commands (a command set), with its own description and style set. */
class FBindingContext : public TSharedFromThis<FBindingContext>
{
public:
	FBindingContext(const FName InContextName, const FText& InContextDesc, const FName InContextParent, const FName InStyleSetName);
	virtual ~FBindingContext() = default;

	FName GetContextName() const { return ContextName; }
	const FText& GetContextDesc() const { return ContextDesc; }
	FName GetContextParent() const { return ContextParent; }
	FName GetStyleSetName() const { return StyleSetName; }

private:
	FName ContextName;
	FText ContextDesc;
	FName ContextParent;
	FName StyleSetName;
};

/** One command: its name, texts, icon, kind and key chords. */
class FUICommandInfo
{
public:
	FUICommandInfo(const FName InBindingContext);

	/**
	 * Makes a command of the context: the label and description texts are localizable in SubNamespace
	 * with the keys CommandName and TooltipKey (CommandName followed by "_ToolTip"); the icon is the
	 * brush "<ContextName><DottedName>" of the context's style set.
	 */
	static void MakeCommandInfo(const TSharedRef<FBindingContext>& InContext, TSharedPtr<FUICommandInfo>& OutCommand, const FName InCommandName,
		const TCHAR* SubNamespace, const TCHAR* TooltipKey, const TCHAR* DottedName, const TCHAR* Label, const TCHAR* Description,
		const EUserInterfaceActionType InUserInterfaceType, const FInputChord& InDefaultChord,
		const FInputChord& InAlternateDefaultChord = FInputChord());

	FName GetCommandName() const { return CommandName; }
	const FText& GetLabel() const { return Label; }
	const FText& GetDescription() const { return Description; }
	const FSlateIcon& GetIcon() const { return Icon; }
	EUserInterfaceActionType GetUserInterfaceType() const { return UserInterfaceType; }
	FName GetBindingContext() const { return BindingContext; }
	const FString& GetDottedName() const { return DottedName; }
	const FInputChord& GetDefaultChord(const EMultipleKeyBindingIndex InChordIndex) const { return DefaultChords[static_cast<int32>(InChordIndex)]; }
	TSharedRef<const FInputChord> GetActiveChord(const EMultipleKeyBindingIndex InChordIndex) const;
	void SetActiveChord(const FInputChord& NewChord, const EMultipleKeyBindingIndex InChordIndex);
	bool HasActiveChord(const FInputChord InChord) const;
	FText GetInputText() const { return ActiveChords[0].GetInputText(); }

private:
	FName BindingContext;
	FName CommandName;
	FText Label;
	FText Description;
	FString DottedName;
	FSlateIcon Icon;
	EUserInterfaceActionType UserInterfaceType = EUserInterfaceActionType::Button;
	FInputChord DefaultChords[2];
	FInputChord ActiveChords[2];
};
