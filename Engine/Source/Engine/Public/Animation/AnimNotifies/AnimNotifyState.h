#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

/** A notify-state object: active from its event's time for the event's duration. */
class UAnimNotifyState : public UObject
{
	DECLARE_CLASS(UAnimNotifyState, UObject)
public:
	UAnimNotifyState() = default;

	/** The class name without its "AnimNotifyState_" part. */
	virtual FString GetNotifyName() const;
};

/** Draws a trail between two sockets while active. */
class UAnimNotifyState_Trail : public UAnimNotifyState
{
	DECLARE_CLASS(UAnimNotifyState_Trail, UAnimNotifyState)
public:
	UAnimNotifyState_Trail() = default;

	UObject* PSTemplate = nullptr;
	FName FirstSocketName;
	FName SecondSocketName;
};

/** Keeps a particle effect alive while active. */
class UAnimNotifyState_TimedParticleEffect : public UAnimNotifyState
{
	DECLARE_CLASS(UAnimNotifyState_TimedParticleEffect, UAnimNotifyState)
public:
	UAnimNotifyState_TimedParticleEffect() = default;

	UObject* PSTemplate = nullptr;
	FName SocketName;
	bool bDestroyAtEnd = false;
};
