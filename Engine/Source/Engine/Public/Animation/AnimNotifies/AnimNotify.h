#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

/** A notify object: runs once when its event's time is passed. */
class UAnimNotify : public UObject
{
	DECLARE_CLASS(UAnimNotify, UObject)
public:
	UAnimNotify() = default;

	/** The class name without its "AnimNotify_" part. */
	virtual FString GetNotifyName() const;
};

/** Plays a sound at the notify's time. */
class UAnimNotify_PlaySound : public UAnimNotify
{
	DECLARE_CLASS(UAnimNotify_PlaySound, UAnimNotify)
public:
	UAnimNotify_PlaySound() = default;

	UObject* Sound = nullptr;
	float VolumeMultiplier = 1.0f;
	float PitchMultiplier = 1.0f;
	bool bFollow = false;
	FName AttachName;
};

/** Spawns a particle effect at the notify's time. */
class UAnimNotify_PlayParticleEffect : public UAnimNotify
{
	DECLARE_CLASS(UAnimNotify_PlayParticleEffect, UAnimNotify)
public:
	UAnimNotify_PlayParticleEffect() = default;

	UObject* PSTemplate = nullptr;
	bool Attached = true;
	FName SocketName;
};
