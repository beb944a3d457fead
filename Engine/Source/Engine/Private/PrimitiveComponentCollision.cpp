/*
 * Implements the collision natives of PrimitiveComponent through reflection. Each native receives
 * the component and a raw parameter block and reads the called function's parameters out of that
 * block by name. It reaches the component's BodyInstance, CollisionResponses and the per-channel
 * response bytes by field name. Nothing is written unless both the body and its response container
 * are found. Profiles come from a fixed built-in table, and RegisterPrimitiveComponentNatives
 * binds each native to its function name.
 */
#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/UnrealType.h"
#include "EngineStructs.h"

/**
 * The collision setters of primitive components (SetCollisionProfileName, SetCollisionEnabled,
 * SetCollisionObjectType, SetCollisionResponseToChannel, SetCollisionResponseToAllChannels and
 * their getters), working on the component's BodyInstance as the engine's do: a profile applies
 * its enabled state, object type and responses; changing any of them by hand makes it "Custom".
 */
namespace PrimitiveComponentCollision
{
	// These values are written as raw bytes into the response fields, and the setters compare them
	// as bytes.
	enum ECollisionResponseValue : uint8
	{
		Ignore = 0,
		Overlap = 1,
		Block = 2,
	};

	enum ECollisionEnabledValue : uint8
	{
		NoCollision = 0,
		QueryOnly = 1,
		QueryAndPhysics = 3,
	};

	constexpr int32 NumChannels = 32;
	// Entry i names the response field for channel i. The first eight entries line up with
	// EChannel, so an EChannel value works directly as an index.
	const TCHAR* const ChannelFields[NumChannels] = {TEXT("WorldStatic"), TEXT("WorldDynamic"), TEXT("Pawn"), TEXT("Visibility"), TEXT("Camera"), TEXT("PhysicsBody"),
		TEXT("Vehicle"), TEXT("Destructible"), TEXT("EngineTraceChannel1"), TEXT("EngineTraceChannel2"), TEXT("EngineTraceChannel3"), TEXT("EngineTraceChannel4"),
		TEXT("EngineTraceChannel5"), TEXT("EngineTraceChannel6"), TEXT("GameTraceChannel1"), TEXT("GameTraceChannel2"), TEXT("GameTraceChannel3"),
		TEXT("GameTraceChannel4"), TEXT("GameTraceChannel5"), TEXT("GameTraceChannel6"), TEXT("GameTraceChannel7"), TEXT("GameTraceChannel8"),
		TEXT("GameTraceChannel9"), TEXT("GameTraceChannel10"), TEXT("GameTraceChannel11"), TEXT("GameTraceChannel12"), TEXT("GameTraceChannel13"),
		TEXT("GameTraceChannel14"), TEXT("GameTraceChannel15"), TEXT("GameTraceChannel16"), TEXT("GameTraceChannel17"), TEXT("GameTraceChannel18")};

	enum EChannel : uint8
	{
		WorldStatic = 0,
		WorldDynamic = 1,
		Pawn = 2,
		Visibility = 3,
		Camera = 4,
		PhysicsBody = 5,
		Vehicle = 6,
		Destructible = 7,
	};

	struct FChannelResponse
	{
		EChannel Channel;
		ECollisionResponseValue Response;
	};

	// Default is written to all 32 channels first, then each entry in Overrides replaces one
	// channel. Example: Pawn sets QueryAndPhysics and object type Pawn, writes Block on every
	// channel, then writes Ignore on Visibility.
	struct FPreset
	{
		const TCHAR* Name;
		uint8 Enabled;
		EChannel ObjectType;
		ECollisionResponseValue Default;
		TArray<FChannelResponse> Overrides;
	};

	const TArray<FPreset>& Presets()
	{
		// Built once, on first use. Lookup returns the first entry with a matching name.
		static const TArray<FPreset> Table = {
			{TEXT("NoCollision"), NoCollision, WorldStatic, Ignore, {}},
			{TEXT("BlockAll"), QueryAndPhysics, WorldStatic, Block, {}},
			{TEXT("OverlapAll"), QueryOnly, WorldStatic, Overlap, {}},
			{TEXT("BlockAllDynamic"), QueryAndPhysics, WorldDynamic, Block, {}},
			{TEXT("OverlapAllDynamic"), QueryOnly, WorldDynamic, Overlap, {}},
			{TEXT("IgnoreOnlyPawn"), QueryOnly, WorldDynamic, Block, {{Pawn, Ignore}, {Vehicle, Ignore}}},
			{TEXT("OverlapOnlyPawn"), QueryOnly, WorldDynamic, Block, {{Pawn, Overlap}, {Camera, Overlap}, {Vehicle, Overlap}}},
			{TEXT("Pawn"), QueryAndPhysics, Pawn, Block, {{Visibility, Ignore}}},
			{TEXT("Spectator"), QueryOnly, Pawn, Ignore, {{WorldStatic, Block}}},
			{TEXT("CharacterMesh"), QueryOnly, Pawn, Block, {{Pawn, Ignore}, {Vehicle, Ignore}, {Visibility, Ignore}}},
			{TEXT("PhysicsActor"), QueryAndPhysics, PhysicsBody, Block, {}},
			{TEXT("Destructible"), QueryAndPhysics, Destructible, Block, {}},
			{TEXT("InvisibleWall"), QueryAndPhysics, WorldStatic, Block, {{Visibility, Ignore}}},
			{TEXT("InvisibleWallDynamic"), QueryAndPhysics, WorldDynamic, Block, {{Visibility, Ignore}}},
			{TEXT("Trigger"), QueryOnly, WorldDynamic, Overlap, {{Visibility, Ignore}}},
			{TEXT("Ragdoll"), QueryAndPhysics, PhysicsBody, Block, {{Pawn, Ignore}, {Visibility, Ignore}}},
			{TEXT("Vehicle"), QueryAndPhysics, Vehicle, Block, {}},
			{TEXT("UI"), QueryOnly, WorldDynamic, Overlap, {{Visibility, Block}}},
		};
		return Table;
	}

	const FPreset* FindPreset(FName Name)
	{
		// A linear search by FName. An unknown name returns nullptr, and the profile setter then
		// changes nothing.
		return Presets().FindByPredicate([&Name](const FPreset& Preset) { return Name == FName(Preset.Name); });
	}

	/** The parts of a component's BodyInstance the setters change. */
	struct FBody
	{
		void* Instance = nullptr;
		const UScriptStruct* Struct = nullptr;
		void* Responses = nullptr;
		const UScriptStruct* ResponsesStruct = nullptr;

		// Both pointers are required. A BodyInstance without the response container counts as
		// invalid, and every setter skips it.
		bool IsValid() const { return Instance && Responses; }

		template <typename TProperty>
		TProperty* Field(const TCHAR* Name) const
		{
			return CastField<TProperty>(Struct->FindPropertyByName(FName(Name)));
		}

		FByteProperty* Channel(int32 Index) const
		{
			// Indices outside 0 to 31 return nullptr, so SetResponse ignores them and GetResponse
			// reports Block.
			return Index >= 0 && Index < NumChannels ? CastField<FByteProperty>(ResponsesStruct->FindPropertyByName(FName(ChannelFields[Index]))) : nullptr;
		}
	};

	// Follows BodyInstance, then CollisionResponses, then ResponseToChannels, turning each struct
	// property into an address inside the component. A null component or a class without
	// BodyInstance gives an empty body. If a later step is missing, Responses stays null and the
	// body is invalid.
	FBody FindBody(UObject* Component)
	{
		FBody Body;
		const FStructProperty* Instance = Component ? CastField<FStructProperty>(Component->GetClass()->FindPropertyByName(FName(TEXT("BodyInstance")))) : nullptr;
		if (!Instance)
		{
			return Body;
		}
		Body.Instance = Instance->ContainerPtrToValuePtr<void>(Component);
		Body.Struct = Instance->Struct;
		const FStructProperty* Responses = Body.Field<FStructProperty>(TEXT("CollisionResponses"));
		const FStructProperty* Container = Responses ? CastField<FStructProperty>(Responses->Struct->FindPropertyByName(FName(TEXT("ResponseToChannels")))) : nullptr;
		if (Container)
		{
			Body.Responses = Container->ContainerPtrToValuePtr<void>(Responses->ContainerPtrToValuePtr<void>(Body.Instance));
			Body.ResponsesStruct = Container->Struct;
		}
		return Body;
	}

	void SetByte(const FBody& Body, const TCHAR* Field, uint8 Value)
	{
		if (FByteProperty* Property = Body.Field<FByteProperty>(Field))
		{
			Property->SetPropertyValue_InContainer(Body.Instance, Value);
		}
	}

	uint8 GetByte(const FBody& Body, const TCHAR* Field)
	{
		const FByteProperty* Property = Body.Field<FByteProperty>(Field);
		// A missing field reads as 0.
		return Property ? Property->GetPropertyValue_InContainer(Body.Instance) : 0;
	}

	void SetProfileName(const FBody& Body, FName Name)
	{
		if (FNameProperty* Property = Body.Field<FNameProperty>(TEXT("CollisionProfileName")))
		{
			Property->SetPropertyValue_InContainer(Body.Instance, Name);
		}
	}

	FName GetProfileName(const FBody& Body)
	{
		const FNameProperty* Property = Body.Field<FNameProperty>(TEXT("CollisionProfileName"));
		return Property ? Property->GetPropertyValue_InContainer(Body.Instance) : FName();
	}

	void SetResponse(const FBody& Body, int32 Channel, uint8 Response)
	{
		if (FByteProperty* Property = Body.Channel(Channel))
		{
			Property->SetPropertyValue_InContainer(Body.Responses, Response);
		}
	}

	uint8 GetResponse(const FBody& Body, int32 Channel)
	{
		const FByteProperty* Property = Body.Channel(Channel);
		return Property ? Property->GetPropertyValue_InContainer(Body.Responses) : (uint8)Block;
	}

	/** A setting changed by hand: the body no longer follows a profile. */
	void MakeCustom(const FBody& Body)
	{
		// Custom is only a name written to CollisionProfileName. The table has no entry with that
		// name, so passing it to SetCollisionProfileName does nothing.
		SetProfileName(Body, FName(TEXT("Custom")));
	}

	/** The parameter block read by the parameter names of the called function. */
	struct FParams
	{
		UObject* Context;
		// Parms is the raw parameter block of Function, read by parameter name.
		void* Parms;
		const UFunction* Function;

		template <typename TProperty>
		TProperty* Param(const TCHAR* Name) const
		{
			return Function ? CastField<TProperty>(Function->FindPropertyByName(FName(Name))) : nullptr;
		}
		uint8 Byte(const TCHAR* Name) const
		{
			const FByteProperty* Property = Param<FByteProperty>(Name);
			// A missing parameter reads as 0; for example, a missing Channel acts as channel 0,
			// WorldStatic.
			return Property ? Property->GetPropertyValue_InContainer(Parms) : 0;
		}
		void ReturnByte(uint8 Value) const
		{
			if (FByteProperty* Property = Param<FByteProperty>(TEXT("ReturnValue")))
			{
				Property->SetPropertyValue_InContainer(Parms, Value);
			}
		}
	};

	FParams Read(UObject* Context, void* Parms, const TCHAR* FunctionName)
	{
		// If the component has no function with that name, every parameter reads as 0 and
		// ReturnByte writes nothing.
		return FParams{Context, Parms, Context ? Context->FindFunction(FName(FunctionName)) : nullptr};
	}

	void ApplyPreset(const FBody& Body, const FPreset& Preset)
	{
		// The profile name is written along with the values, and MakeCustom is never called here,
		// so the body stays on the named profile.
		SetProfileName(Body, FName(Preset.Name));
		SetByte(Body, TEXT("CollisionEnabled"), Preset.Enabled);
		SetByte(Body, TEXT("ObjectType"), (uint8)Preset.ObjectType);
		for (int32 Channel = 0; Channel < NumChannels; ++Channel)
		{
			SetResponse(Body, Channel, (uint8)Preset.Default);
		}
		for (const FChannelResponse& Override : Preset.Overrides)
		{
			SetResponse(Body, Override.Channel, (uint8)Override.Response);
		}
	}

	void SetCollisionProfileName(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("SetCollisionProfileName"));
		const FNameProperty* NameParam = Params.Param<FNameProperty>(TEXT("InCollisionProfileName"));
		const FBody Body = FindBody(Context);
		// The name is resolved before the body is checked. An unknown profile leaves both the body
		// and the profile name untouched.
		const FPreset* Preset = NameParam ? FindPreset(NameParam->GetPropertyValue_InContainer(Parms)) : nullptr;
		if (Body.IsValid() && Preset)
		{
			ApplyPreset(Body, *Preset);
		}
	}

	void SetCollisionEnabled(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("SetCollisionEnabled"));
		const FBody Body = FindBody(Context);
		const uint8 NewType = Params.Byte(TEXT("NewType"));
		// Comparing first keeps the profile name when the state is already set. With BlockAll
		// applied, QueryAndPhysics changes nothing, while QueryOnly writes 1 and renames the
		// profile to Custom.
		if (Body.IsValid() && GetByte(Body, TEXT("CollisionEnabled")) != NewType)
		{
			SetByte(Body, TEXT("CollisionEnabled"), NewType);
			MakeCustom(Body);
		}
	}

	void SetCollisionObjectType(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("SetCollisionObjectType"));
		const FBody Body = FindBody(Context);
		const uint8 Channel = Params.Byte(TEXT("Channel"));
		if (Body.IsValid() && GetByte(Body, TEXT("ObjectType")) != Channel)
		{
			SetByte(Body, TEXT("ObjectType"), Channel);
			MakeCustom(Body);
		}
	}

	void SetCollisionResponseToChannel(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("SetCollisionResponseToChannel"));
		const FBody Body = FindBody(Context);
		const int32 Channel = Params.Byte(TEXT("Channel"));
		const uint8 Response = Params.Byte(TEXT("NewResponse"));
		// As with the other setters, only a response that differs from the stored one is written
		// and renames the profile.
		if (Body.IsValid() && GetResponse(Body, Channel) != Response)
		{
			SetResponse(Body, Channel, Response);
			MakeCustom(Body);
		}
	}

	void SetCollisionResponseToAllChannels(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("SetCollisionResponseToAllChannels"));
		const FBody Body = FindBody(Context);
		const uint8 Response = Params.Byte(TEXT("NewResponse"));
		bool bChanged = false;
		// Every channel is written, but the profile becomes Custom only if at least one channel
		// differed; once bChanged is true, the || skips further reads. With an invalid body the
		// loop never runs and nothing changes.
		for (int32 Channel = 0; Body.IsValid() && Channel < NumChannels; ++Channel)
		{
			bChanged = bChanged || GetResponse(Body, Channel) != Response;
			SetResponse(Body, Channel, Response);
		}
		if (bChanged)
		{
			MakeCustom(Body);
		}
	}

	void GetCollisionResponseToChannel(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("GetCollisionResponseToChannel"));
		const FBody Body = FindBody(Context);
		// Returns Block when the body is missing, the same value GetResponse gives for an unknown
		// channel.
		Params.ReturnByte(Body.IsValid() ? GetResponse(Body, Params.Byte(TEXT("Channel"))) : (uint8)Block);
	}

	void GetCollisionEnabled(UObject* Context, void* Parms)
	{
		const FBody Body = FindBody(Context);
		// Returns NoCollision when no body is found.
		Read(Context, Parms, TEXT("GetCollisionEnabled")).ReturnByte(Body.IsValid() ? GetByte(Body, TEXT("CollisionEnabled")) : (uint8)NoCollision);
	}

	void GetCollisionProfileName(UObject* Context, void* Parms)
	{
		const FParams Params = Read(Context, Parms, TEXT("GetCollisionProfileName"));
		const FBody Body = FindBody(Context);
		if (FNameProperty* Return = Params.Param<FNameProperty>(TEXT("ReturnValue")))
		{
			// An empty name when the body is missing; otherwise the stored name, which may be
			// Custom.
			Return->SetPropertyValue_InContainer(Parms, Body.IsValid() ? GetProfileName(Body) : FName());
		}
	}

}

void UE::Engine::Private::RegisterPrimitiveComponentNatives()
{
	using namespace PrimitiveComponentCollision;
	{
		{
			// Natives are keyed by this class path and a function name. Each one receives the
			// component as Context and that function's parameter block as Parms.
			const TCHAR* const Class = TEXT("/Script/Engine.PrimitiveComponent");
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("SetCollisionProfileName"), &SetCollisionProfileName);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("GetCollisionProfileName"), &GetCollisionProfileName);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("SetCollisionEnabled"), &SetCollisionEnabled);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("GetCollisionEnabled"), &GetCollisionEnabled);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("SetCollisionObjectType"), &SetCollisionObjectType);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("SetCollisionResponseToChannel"), &SetCollisionResponseToChannel);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("SetCollisionResponseToAllChannels"), &SetCollisionResponseToAllChannels);
			FObjectCatalogue::RegisterNativeFunction(Class, TEXT("GetCollisionResponseToChannel"), &GetCollisionResponseToChannel);
		}
	}
}
