#pragma once

#include "SorvanTestStrings.h"
#include "CoreUObject.h"
#include "Math/Color.h"
#include "Math/Transform.h"
#include "Math/Vector.h"

#include <ostream>


enum class ETestMode : uint8
{
	Idle,
	Walking,
	Flying,
};
DECLARE_ENUM(ETestMode)

struct FTestPair
{
	DECLARE_STRUCT(FTestPair)

	int32 Count = 0;
	FString Label;
	bool operator==(const FTestPair& Other) const { return Count == Other.Count && Label.Equals(Other.Label, ESearchCase::CaseSensitive); }
};

class UTestPart : public UObject
{
	DECLARE_CLASS(UTestPart, UObject)
public:
	UTestPart() = default;
	float Weight = 1.0f;

	virtual ~UTestPart() override
	{
		if (Lifecycle)
		{
			Lifecycle->Add(TEXT("freed ") + GetName());
		}
	}

	/** Run by every part's BeginDestroy while set: what other code does as an object goes. */
	static TFunction<void(UTestPart*)> OnBeginDestroy;
	virtual void BeginDestroy() override
	{
		if (OnBeginDestroy)
		{
			OnBeginDestroy(this);
		}
		Super::BeginDestroy();
	}

	/** While set, every part's FinishDestroy and its freeing add "finished <name>" and "freed <name>". */
	static TArray<FString>* Lifecycle;
	virtual void FinishDestroy() override
	{
		if (Lifecycle)
		{
			Lifecycle->Add(TEXT("finished ") + GetName());
		}
		Super::FinishDestroy();
	}
};

/** A C++ class with one property of each kind the tests exercise. */
class UTestThing : public UObject
{
	DECLARE_CLASS(UTestThing, UObject)
public:
	UTestThing();

	bool bEnabled = true;
	uint8 Flags = 0;
	uint8 Level = 3;
	int32 Count = 7;
	int64 Big = 0;
	float Ratio = 0.5f;
	double Precise = 0.0;
	FString Label;
	FName Tag;
	FText Title;
	ETestMode Mode = ETestMode::Idle;
	FVector Location = FVector(0.0, 0.0, 0.0);
	FRotator Rotation;
	FLinearColor Tint = FLinearColor(1.f, 1.f, 1.f, 1.f);
	FGuid Id;
	FTestPair Pair;
	TArray<int32> Numbers;
	TArray<FString> Names;
	TArray<FVector> Points;
	TSet<FName> Keywords;
	TMap<FString, int32> Scores;
	UObject* Target = nullptr;
	TObjectPtr<UTestPart> Part;
	UClass* AnyClass = nullptr;
	TSubclassOf<UTestPart> PartClass;
	TSoftObjectPtr<UObject> SoftTarget;
	int32 Slots[3] = {0, 0, 0};
	FMulticastScriptDelegate OnChanged;
	FString Scratch;
};

/** A subclass that inherits UTestThing's properties and adds its own. */
class UTestThingChild : public UTestThing
{
	DECLARE_CLASS(UTestThingChild, UTestThing)
public:
	UTestThingChild() = default;
	int32 ChildValue = 0;
	int32 OldValue = 0;
};

/** Records what Modify reports, standing in for the editor's transaction. */
class FRecordingTransaction : public ITransaction
{
public:
	virtual void SaveObject(UObject* Object) override { Saved.Add(Object); }
	virtual void ObjectCreated(UObject* Object) override { Created.Add(Object); }
	TArray<UObject*> Saved;
	TArray<UObject*> Created;
};

/** Starts the object world once for every test (engine folder of this source tree). */
void EnsureObjectWorld();
