#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

/**
 * Get <Subsystem>: the instance of a subsystem class (CustomClass) for the running game instance.
 * The siblings below find it through a player controller's local player, the engine or the editor.
 */
class UK2Node_GetSubsystem : public UK2Node
{
	DECLARE_CLASS(UK2Node_GetSubsystem, UK2Node)
public:
	UK2Node_GetSubsystem() = default;

	static const FName ClassPinName;

	TResolvableObjectPtr<UClass> CustomClass;

	virtual void AllocateDefaultPins() override;
	/** "Get <Subsystem display name>". */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
	UEdGraphPin* GetResultPin() const { return FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output); }

protected:
	/** The abstract subsystem class of this kind ("/Script/Engine.GameInstanceSubsystem"). */
	virtual const TCHAR* GetSubsystemBaseClassPath() const { return TEXT("/Script/Engine.GameInstanceSubsystem"); }
	/** Pins that say where the subsystem lives; the game instance one needs none in a Blueprint with a world. */
	virtual void CreateContextPins() {}
};

/** Get <Subsystem> of the local player behind a player controller. */
class UK2Node_GetSubsystemFromPC : public UK2Node_GetSubsystem
{
	DECLARE_CLASS(UK2Node_GetSubsystemFromPC, UK2Node_GetSubsystem)
public:
	UK2Node_GetSubsystemFromPC() = default;

	static const FName PlayerControllerPinName;

protected:
	virtual const TCHAR* GetSubsystemBaseClassPath() const override { return TEXT("/Script/Engine.LocalPlayerSubsystem"); }
	virtual void CreateContextPins() override;
};

/** Get <Subsystem> of the engine. */
class UK2Node_GetEngineSubsystem : public UK2Node_GetSubsystem
{
	DECLARE_CLASS(UK2Node_GetEngineSubsystem, UK2Node_GetSubsystem)
public:
	UK2Node_GetEngineSubsystem() = default;

protected:
	virtual const TCHAR* GetSubsystemBaseClassPath() const override { return TEXT("/Script/Engine.EngineSubsystem"); }
};

/** Get <Subsystem> of the editor. */
class UK2Node_GetEditorSubsystem : public UK2Node_GetSubsystem
{
	DECLARE_CLASS(UK2Node_GetEditorSubsystem, UK2Node_GetSubsystem)
public:
	UK2Node_GetEditorSubsystem() = default;

protected:
	virtual const TCHAR* GetSubsystemBaseClassPath() const override { return TEXT("/Script/EditorSubsystem.EditorSubsystem"); }
};
