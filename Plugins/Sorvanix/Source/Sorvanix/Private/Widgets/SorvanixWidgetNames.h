#pragma once

#include "CoreMinimal.h"
#include "Kismet2/Kismet2NameValidators.h"
#include "Shell/SorvanixMemberNames.h"

class UWidget;
class UWidgetBlueprint;

/**
 * The name look-ups of one edit_widget batch at a cost that does not grow with the Blueprint: a
 * widget found by name, and whether a widget may take a name. What they walk (the tree, the
 * Blueprint's members, the engine's name validator, which collects every member name) is walked
 * once, at the batch's first look-up; the operations tell it of the names they add, rename and
 * remove. The answers are the ones a walk per look-up gives. Game thread, inside the batch.
 */
class FWidgetBatchNames
{
public:
	/** The tree's widget named Name (letter case ignored), as the tree's own search finds it; null for an empty or unknown name. */
	UWidget* FindWidget(const UWidgetBlueprint* Blueprint, const FString& Name);

	/**
	 * Why a widget may not take this name, empty when it may: it must be valid as a member name and
	 * held by no widget and no other member of the Blueprint, letter case ignored, nor refused by the
	 * engine's name validator. Self is the widget being renamed.
	 */
	FString WhyNotFree(const UWidgetBlueprint* Blueprint, const FString& Name, const UWidget* Self = nullptr);

	/** "graph:node" of every variable node of the Blueprint's graphs that refers to WidgetName, in graph then node order. */
	TArray<FString> FindVariableReferences(const UWidgetBlueprint* Blueprint, FName WidgetName);

	/** Notes a widget the batch made (already in the tree or its panel). */
	void NoteAdded(const UWidget* Widget);
	/** Notes a widget the batch renamed from OldName (the widget holds its new name, and the graphs' nodes point at it). */
	void NoteRenamed(const UWidget* Widget, FName OldName);
	/** Notes that Widget and every widget below it are about to leave the tree. */
	void NoteRemoving(UWidget* Widget);

private:
	/** Whether a look-up by the tree's object names finds what a walk of the tree finds. */
	bool IsTreeOwnedByName(const UWidgetBlueprint* Blueprint);
	/** Drops what holds a name the batch freed, when Name is one: those are made again. */
	void ForgetIfFreed(const FString& Name);

	/** Set once the tree was walked: every widget in it is an object of the tree (so no two share a name). */
	TOptional<bool> bTreeOwnsItsWidgets;
	TOptional<SorvanixMemberNames::FIndex> Members;
	/** Built without a current name: a rename's own name is let through as the engine's validator for it would. */
	TOptional<FKismetNameValidator> Validator;
	/** Names the batch took from widgets (renamed or removed), which the index and validator above still hold. */
	TSet<FName> Freed;
	/** A variable node as "graph:node", with its place in graph then node order. */
	struct FVariableReference
	{
		int32 Place = 0;
		FString Text;
	};
	/** The Blueprint's variable nodes by the name they refer to, read at the first look-up; a rename moves its nodes to the new name. */
	TOptional<TMap<FName, TArray<FVariableReference>>> VariableReferences;
};
