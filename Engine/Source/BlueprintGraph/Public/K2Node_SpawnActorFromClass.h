#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** Spawns an actor of the class on its "Class" pin at a transform. */
class UK2Node_SpawnActorFromClass : public UK2Node
{
	DECLARE_CLASS(UK2Node_SpawnActorFromClass, UK2Node)
public:
	UK2Node_SpawnActorFromClass() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	/** The rebuilt node keeps the class its old "Class" pin named: its result type and exposed pins follow it. */
	virtual void ReconstructNode() override;
	UEdGraphPin* GetClassPin() const { return FindPin(UEdGraphSchema_K2::PN_Class, EGPD_Input); }
	UClass* GetClassToSpawn() const;

	static const FName TransformScaleMethodPinName;

private:
	/** One input per Blueprint-visible property of Class marked to be set on spawn ("Instigator"). */
	void CreateExposeOnSpawnPins(UClass* Class);
	/** The class the pins are being rebuilt for (set only while ReconstructNode runs). */
	UClass* ClassDuringRebuild = nullptr;
};
