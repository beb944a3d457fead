#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"

class UWidgetTree;
class UWidget;

/** How a designer binding feeds a widget property: through a function or straight from a property. */
enum class EBindingKind : uint8
{
	Function,
	Property,
};
DECLARE_ENUM(EBindingKind)

/** A widget property bound to a function or property of the Blueprint. */
struct FDelegateEditorBinding
{
	DECLARE_STRUCT(FDelegateEditorBinding)

	FString ObjectName;
	FName PropertyName;
	FName FunctionName;
	FName SourceProperty;
	FGuid MemberGuid;
	EBindingKind Kind = EBindingKind::Function;
};

/** One widget an animation drives. */
struct FWidgetAnimationBinding
{
	DECLARE_STRUCT(FWidgetAnimationBinding)

	FName WidgetName;
	FName SlotWidgetName;
	FGuid AnimationGuid;
	bool bIsRootWidget = false;
};

/** An animation of a Widget Blueprint; it becomes an object property named after it. */
class UWidgetAnimation : public UObject
{
	DECLARE_CLASS(UWidgetAnimation, UObject)
public:
	UWidgetAnimation() = default;

	TArray<FWidgetAnimationBinding> AnimationBindings;
};

/** A Blueprint of a user widget: the widget tree, its bindings and animations, and the graphs. */
class UWidgetBlueprint : public UBlueprint
{
	DECLARE_CLASS(UWidgetBlueprint, UBlueprint)
public:
	UWidgetBlueprint() = default;

	UWidgetTree* WidgetTree = nullptr;
	TArray<FDelegateEditorBinding> Bindings;
	TArray<TObjectPtr<UWidgetAnimation>> Animations;
	FString PaletteCategory;
	/** The variable guid of each widget name the Blueprint has seen. */
	TMap<FName, FGuid> WidgetVariableNameToGuidMap;

	/** Records a new widget variable's guid. */
	void OnVariableAdded(const FName& VariableName);
	/** Moves a widget variable's guid to its new name. */
	void OnVariableRenamed(const FName& OldName, const FName& NewName);
	/** Every widget of the tree (ForEachWidget order). */
	TArray<UWidget*> GetAllSourceWidgets() const;

	virtual UClass* GetBlueprintClassType() const override;
	/** The tree is made whole before the classes are built from it. */
	virtual void PostLoad() override;
	/** Names each widget whose name another widget or a member of the Blueprint holds, letter case aside. */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
	virtual void GetClassMemberVariables(TArray<TPair<FName, UClass*>>& OutVariables) const override;
	virtual bool SupportsInputEvents() const override { return false; }
};

/** The class a Widget Blueprint compiles into. */
class UWidgetBlueprintGeneratedClass : public UBlueprintGeneratedClass
{
	DECLARE_CLASS(UWidgetBlueprintGeneratedClass, UBlueprintGeneratedClass)
public:
	UWidgetBlueprintGeneratedClass() = default;
};
