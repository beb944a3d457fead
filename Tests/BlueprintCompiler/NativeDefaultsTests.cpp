/*
 * Checks native engine classes' default values through reflection, reading properties as exported
 * text. ReadPath follows a dotted path from an object through object properties to a value. Call
 * runs a function by name with arguments and result as text, and CollisionSummary uses it to sum
 * up a component's collision state. The tests cover constructor defaults, Character default
 * subobjects on the class default, a Blueprint child default and an instance, collision presets
 * and setters, and the defaults of a make-struct node.
 */
#include "SorvanTestStrings.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "K2Node_MakeStruct.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	struct FDefaultCase
	{
		const TCHAR* ClassName;
		/** "Property" or "SubobjectProperty.Property" (through an object property of the default object). */
		const TCHAR* Path;
		const TCHAR* Expected;
	};

	// The engine's constructor values, as property text.
	const FDefaultCase DefaultCases[] = {
		{ TEXT("SceneComponent"), TEXT("RelativeScale3D"), TEXT("(X=1.000000,Y=1.000000,Z=1.000000)") },
		{ TEXT("SceneComponent"), TEXT("bVisible"), TEXT("True") },
		{ TEXT("SceneComponent"), TEXT("Mobility"), TEXT("Movable") },
		{ TEXT("StaticMeshComponent"), TEXT("RelativeScale3D"), TEXT("(X=1.000000,Y=1.000000,Z=1.000000)") },
		{ TEXT("StaticMeshComponent"), TEXT("CastShadow"), TEXT("True") },
		{ TEXT("StaticMeshComponent"), TEXT("bGenerateOverlapEvents"), TEXT("True") },
		{ TEXT("CapsuleComponent"), TEXT("CapsuleRadius"), TEXT("22.000000") },
		{ TEXT("CapsuleComponent"), TEXT("CapsuleHalfHeight"), TEXT("44.000000") },
		{ TEXT("CapsuleComponent"), TEXT("bHiddenInGame"), TEXT("True") },
		{ TEXT("BoxComponent"), TEXT("BoxExtent"), TEXT("(X=32.000000,Y=32.000000,Z=32.000000)") },
		{ TEXT("SphereComponent"), TEXT("SphereRadius"), TEXT("32.000000") },
		{ TEXT("CameraComponent"), TEXT("FieldOfView"), TEXT("90.000000") },
		{ TEXT("SpringArmComponent"), TEXT("TargetArmLength"), TEXT("300.000000") },
		{ TEXT("SpringArmComponent"), TEXT("bDoCollisionTest"), TEXT("True") },
		{ TEXT("ArrowComponent"), TEXT("ArrowSize"), TEXT("1.000000") },
		{ TEXT("SkeletalMeshComponent"), TEXT("GlobalAnimRateScale"), TEXT("1.000000") },
		{ TEXT("CharacterMovementComponent"), TEXT("MaxWalkSpeed"), TEXT("600.000000") },
		{ TEXT("CharacterMovementComponent"), TEXT("MaxAcceleration"), TEXT("2048.000000") },
		{ TEXT("CharacterMovementComponent"), TEXT("JumpZVelocity"), TEXT("420.000000") },
		{ TEXT("CharacterMovementComponent"), TEXT("GravityScale"), TEXT("1.000000") },
		{ TEXT("Actor"), TEXT("bCanBeDamaged"), TEXT("True") },
		{ TEXT("Pawn"), TEXT("BaseEyeHeight"), TEXT("64.000000") },
		{ TEXT("Pawn"), TEXT("bCanBeDamaged"), TEXT("True") },
		{ TEXT("Character"), TEXT("JumpMaxCount"), TEXT("1") },
		{ TEXT("Character"), TEXT("bUseControllerRotationYaw"), TEXT("True") },
		{ TEXT("Character"), TEXT("CapsuleComponent.CapsuleRadius"), TEXT("34.000000") },
		{ TEXT("Character"), TEXT("CapsuleComponent.CapsuleHalfHeight"), TEXT("88.000000") },
		{ TEXT("Character"), TEXT("RootComponent.CapsuleRadius"), TEXT("34.000000") },
		{ TEXT("Character"), TEXT("CharacterMovement.MaxWalkSpeed"), TEXT("600.000000") },
		{ TEXT("Character"), TEXT("Mesh.RelativeScale3D"), TEXT("(X=1.000000,Y=1.000000,Z=1.000000)") },
		{ TEXT("Character"), TEXT("Mesh.AnimationData"), TEXT("(AnimToPlay=None,bSavedLooping=True,bSavedPlaying=True,SavedPosition=0.000000,SavedPlayRate=1.000000)") },
		{ TEXT("Character"), TEXT("ArrowComponent.bHiddenInGame"), TEXT("True") },
	};

	/** The text of a property reached by Path from Object; "<missing ...>" when a step does not resolve. */
	FString ReadPath(const UObject* Object, const FString& Path)
	{
		FString Head;
		FString Rest;
		// Splits at the first dot: "Mesh.AttachParent.CapsuleHalfHeight" gives Head "Mesh" and
		// Rest "AttachParent.CapsuleHalfHeight".
		const bool bNested = Path.Split(TEXT("."), &Head, &Rest);
		const FProperty* Property = Object->GetClass()->FindPropertyByName(FName(*(bNested ? Head : Path)));
		if (!Property)
		{
			// The marker never equals an expected value, so the check fails and shows which name
			// did not resolve on which class.
			return FString::Printf(TEXT("<missing %s on %s>"), *(bNested ? Head : Path), *Object->GetClass()->GetName());
		}
		if (bNested)
		{
			const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Property);
			const UObject* Inner = ObjectProperty ? ObjectProperty->GetObjectPropertyValue_InContainer(Object) : nullptr;
			// A nested step needs an object property with a value; a property of another kind, or
			// a null object, gives the sub-object marker. Otherwise the rest of the path is read
			// from that object.
			return Inner ? ReadPath(Inner, Rest) : FString::Printf(TEXT("<missing sub-object %s>"), *Head);
		}
		FString Text;
		// The value is written as property text, such as "(X=1.000000,Y=1.000000,Z=1.000000)" for
		// a vector, which is the form of the Expected strings.
		Property->ExportTextItem_Direct(Text, Property->ContainerPtrToValuePtr<void>(Object), nullptr, const_cast<UObject*>(Object), PPF_None);
		return Text;
	}

	// The Character subobject names checked on each owner; they differ from the property names, so
	// CapsuleComponent points to CollisionCylinder.
	const TCHAR* const SubobjectNames[] = { TEXT("CollisionCylinder"), TEXT("CharacterMesh0"), TEXT("CharMoveComp"), TEXT("Arrow") };
}

TEST(NativeClassDefaults, DefaultObjectsCarryTheEnginesConstructorValues)
{
	Initialize();
	for (const FDefaultCase& Case : DefaultCases)
	{
		SCOPED_TRACE(FTCHARToUTF8(*FString::Printf(TEXT("%s %s"), Case.ClassName, Case.Path)).Get());
		UClass* Class = FindClass(Case.ClassName);
		ASSERT_NE(Class, nullptr);
		EXPECT_TEXT_EQ(ReadPath(Class->GetDefaultObject(), Case.Path), Case.Expected);
	}
}

// A Character's capsule, mesh, movement and arrow exist on its default object, on a Blueprint
// child's default object (its own copies, based on the parent's) and on every new instance.
TEST(NativeClassDefaults, CharacterDefaultSubobjectsReachBlueprintChildrenAndInstances)
{
	Initialize();
	UClass* Character = FindClass(TEXT("Character"));
	ASSERT_NE(Character, nullptr);
	UBlueprint* Blueprint = NewBlueprint(TEXT("Character"));
	ASSERT_NE(Blueprint->GeneratedClass, nullptr);
	// The child class default and an instance in the transient package both come from the
	// Blueprint's generated class.
	UObject* ChildDefaults = Blueprint->GeneratedClass->GetDefaultObject();
	UObject* Instance = NewObject<UObject>((UObject*)GetTransientPackage(), Blueprint->GeneratedClass);
	const UObject* const Owners[] = { Character->GetDefaultObject(), ChildDefaults, Instance };
	for (const UObject* Owner : Owners)
	{
		SCOPED_TRACE(FTCHARToUTF8(*Owner->GetName()).Get());
		for (const TCHAR* Name : SubobjectNames)
		{
			const UObject* Subobject = Owner->GetDefaultSubobjectByName(FName(Name));
			ASSERT_NE(Subobject, nullptr) << FTCHARToUTF8(Name).Get();
			// Each subobject's outer is its own owner, so the child and the instance hold copies
			// rather than the parent's objects.
			EXPECT_EQ(Subobject->GetOuter(), Owner);
		}
		EXPECT_TEXT_EQ(ReadPath(Owner, TEXT("CapsuleComponent.CapsuleRadius")), TEXT("34.000000"));
		// Comparing the exported text of both properties checks that RootComponent and
		// CapsuleComponent refer to the same object.
		EXPECT_TEXT_EQ(ReadPath(Owner, TEXT("RootComponent")), ReadPath(Owner, TEXT("CapsuleComponent")));
		// The mesh's attach parent resolves to the capsule, whose half height of 88 identifies it.
		EXPECT_TEXT_EQ(ReadPath(Owner, TEXT("Mesh.AttachParent.CapsuleHalfHeight")), TEXT("88.000000"));
	}
	// The child's movement component is based on the native class default's component.
	EXPECT_EQ(ChildDefaults->GetDefaultSubobjectByName(TEXT("CharMoveComp"))->GetArchetype(), Character->GetDefaultObject()->GetDefaultSubobjectByName(TEXT("CharMoveComp")));
}

namespace
{
	/** Calls a function of Object with parameters given as text; returns the return value as text. */
	FString Call(UObject* Object, const TCHAR* FunctionName, const TArray<TPair<const TCHAR*, const TCHAR*>>& Args = {})
	{
		UFunction* Function = Object->FindFunction(FName(FunctionName));
		if (!Function)
		{
			// Unknown functions return a marker rather than failing, so the caller's text
			// comparison shows the problem.
			return TEXT("<no function>");
		}
		TArray<uint8> Parms;
		// At least one byte, so the buffer has valid data even for a function with no parameters
		// (ParmsSize 0).
		Parms.SetNumZeroed(FMath::Max((int32)Function->ParmsSize, 1));
		for (FProperty* Param = Function->PropertyLink; Param; Param = Param->PropertyLinkNext)
		{
			// Each parameter, including the return value, gets its initial value before any
			// argument is written.
			Param->InitializeValue_InContainer(Parms.GetData());
		}
		for (const TPair<const TCHAR*, const TCHAR*>& Arg : Args)
		{
			const FProperty* Param = Function->FindPropertyByName(FName(Arg.Key));
			if (!Param || !Param->ImportText_InContainer(Arg.Value, Parms.GetData(), nullptr, PPF_None))
			{
				// Returns before calling when a name is not a parameter or its text does not
				// parse.
				return FString::Printf(TEXT("<bad argument %s>"), Arg.Key);
			}
		}
		Object->ProcessEvent(Function, Parms.GetData());
		FString Result;
		if (const FProperty* Return = Function->GetReturnProperty())
		{
			Return->ExportTextItem_Direct(Result, Return->ContainerPtrToValuePtr<void>(Parms.GetData()), nullptr, nullptr, PPF_None);
		}
		// A function without a return value gives an empty string.
		return Result;
	}

	FString ObjectType(UObject* Component)
	{
		// Reads ObjectType from the component's BodyInstance struct; the result is empty when
		// either member is missing.
		const FStructProperty* Body = CastField<FStructProperty>(Component->GetClass()->FindPropertyByName(TEXT("BodyInstance")));
		const FProperty* Field = Body ? Body->Struct->FindPropertyByName(TEXT("ObjectType")) : nullptr;
		FString Text;
		if (Field)
		{
			// Two offsets: the component to its BodyInstance, then BodyInstance to ObjectType.
			Field->ExportTextItem_Direct(Text, Field->ContainerPtrToValuePtr<void>(Body->ContainerPtrToValuePtr<void>(Component)), nullptr, nullptr, PPF_None);
		}
		return Text;
	}

	/** "<profile>/<enabled>/<object type>/<WorldStatic>,<Pawn>,<Visibility>,<Camera>,<Vehicle>" of a component. */
	FString CollisionSummary(UObject* Component)
	{
		TArray<FString> Responses;
		// The five responses always come in this channel order, matching the order of each
		// Expected string.
		for (const TCHAR* Channel : { TEXT("ECC_WorldStatic"), TEXT("ECC_Pawn"), TEXT("ECC_Visibility"), TEXT("ECC_Camera"), TEXT("ECC_Vehicle") })
		{
			Responses.Add(Call(Component, TEXT("GetCollisionResponseToChannel"), { { TEXT("Channel"), Channel } }));
		}
		return FString::Printf(TEXT("%s/%s/%s/%s"), *Call(Component, TEXT("GetCollisionProfileName")), *Call(Component, TEXT("GetCollisionEnabled")), *ObjectType(Component), *FString::Join(Responses, TEXT(",")));
	}
}

// Components start with their class's collision preset; the profile setter applies a preset's
// enabled state, object type and responses; any setting changed by hand makes the profile "Custom".
TEST(ComponentCollision, ProfilesAndSettersActAsTheEnginesPresets)
{
	Initialize();
	struct FProfileCase
	{
		const TCHAR* Profile;
		const TCHAR* Expected;
	};
	// The cases run in order on the same mesh. NoSuchProfile expects exactly the UI result before
	// it, so an unknown profile name leaves the settings unchanged.
	const FProfileCase Cases[] = {
		{ TEXT("NoCollision"), TEXT("NoCollision/NoCollision/ECC_WorldStatic/ECR_Ignore,ECR_Ignore,ECR_Ignore,ECR_Ignore,ECR_Ignore") },
		{ TEXT("BlockAll"), TEXT("BlockAll/QueryAndPhysics/ECC_WorldStatic/ECR_Block,ECR_Block,ECR_Block,ECR_Block,ECR_Block") },
		{ TEXT("OverlapAll"), TEXT("OverlapAll/QueryOnly/ECC_WorldStatic/ECR_Overlap,ECR_Overlap,ECR_Overlap,ECR_Overlap,ECR_Overlap") },
		{ TEXT("OverlapAllDynamic"), TEXT("OverlapAllDynamic/QueryOnly/ECC_WorldDynamic/ECR_Overlap,ECR_Overlap,ECR_Overlap,ECR_Overlap,ECR_Overlap") },
		{ TEXT("Pawn"), TEXT("Pawn/QueryAndPhysics/ECC_Pawn/ECR_Block,ECR_Block,ECR_Ignore,ECR_Block,ECR_Block") },
		{ TEXT("CharacterMesh"), TEXT("CharacterMesh/QueryOnly/ECC_Pawn/ECR_Block,ECR_Ignore,ECR_Ignore,ECR_Block,ECR_Ignore") },
		{ TEXT("Spectator"), TEXT("Spectator/QueryOnly/ECC_Pawn/ECR_Block,ECR_Ignore,ECR_Ignore,ECR_Ignore,ECR_Ignore") },
		{ TEXT("Trigger"), TEXT("Trigger/QueryOnly/ECC_WorldDynamic/ECR_Overlap,ECR_Overlap,ECR_Ignore,ECR_Overlap,ECR_Overlap") },
		{ TEXT("UI"), TEXT("UI/QueryOnly/ECC_WorldDynamic/ECR_Overlap,ECR_Overlap,ECR_Block,ECR_Overlap,ECR_Overlap") },
		{ TEXT("NoSuchProfile"), TEXT("UI/QueryOnly/ECC_WorldDynamic/ECR_Overlap,ECR_Overlap,ECR_Block,ECR_Overlap,ECR_Overlap") },
	};
	UObject* Mesh = NewObject<UObject>((UObject*)GetTransientPackage(), FindClass(TEXT("StaticMeshComponent")));
	// A new static mesh component starts with the BlockAllDynamic preset.
	EXPECT_TEXT_EQ(CollisionSummary(Mesh), TEXT("BlockAllDynamic/QueryAndPhysics/ECC_WorldDynamic/ECR_Block,ECR_Block,ECR_Block,ECR_Block,ECR_Block"));
	for (const FProfileCase& Case : Cases)
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Profile).Get());
		Call(Mesh, TEXT("SetCollisionProfileName"), { { TEXT("InCollisionProfileName"), Case.Profile } });
		EXPECT_TEXT_EQ(CollisionSummary(Mesh), Case.Expected);
	}

	// The Pawn preset is set again before each edit, so every check starts from known settings.
	Call(Mesh, TEXT("SetCollisionProfileName"), { { TEXT("InCollisionProfileName"), TEXT("Pawn") } });
	Call(Mesh, TEXT("SetCollisionResponseToChannel"), { { TEXT("Channel"), TEXT("ECC_Camera") }, { TEXT("NewResponse"), TEXT("ECR_Overlap") } });
	// Only the Camera response changes, to Overlap, yet the profile name becomes Custom.
	EXPECT_TEXT_EQ(CollisionSummary(Mesh), TEXT("Custom/QueryAndPhysics/ECC_Pawn/ECR_Block,ECR_Block,ECR_Ignore,ECR_Overlap,ECR_Block"));
	Call(Mesh, TEXT("SetCollisionProfileName"), { { TEXT("InCollisionProfileName"), TEXT("Pawn") } });
	Call(Mesh, TEXT("SetCollisionEnabled"), { { TEXT("NewType"), TEXT("QueryOnly") } });
	// Changing only the enabled state also makes the profile Custom, while the responses keep
	// their preset values.
	EXPECT_TEXT_EQ(CollisionSummary(Mesh), TEXT("Custom/QueryOnly/ECC_Pawn/ECR_Block,ECR_Block,ECR_Ignore,ECR_Block,ECR_Block"));
	Call(Mesh, TEXT("SetCollisionObjectType"), { { TEXT("Channel"), TEXT("ECC_PhysicsBody") } });
	Call(Mesh, TEXT("SetCollisionResponseToAllChannels"), { { TEXT("NewResponse"), TEXT("ECR_Overlap") } });
	// Object type and all responses are set by hand on top of the Custom state above.
	EXPECT_TEXT_EQ(CollisionSummary(Mesh), TEXT("Custom/QueryOnly/ECC_PhysicsBody/ECR_Overlap,ECR_Overlap,ECR_Overlap,ECR_Overlap,ECR_Overlap"));

	// A Character's capsule and mesh carry the Pawn and CharacterMesh presets.
	UObject* Character = FindClass(TEXT("Character"))->GetDefaultObject();
	EXPECT_TEXT_EQ(CollisionSummary(Character->GetDefaultSubobjectByName(TEXT("CollisionCylinder"))), TEXT("Pawn/QueryAndPhysics/ECC_Pawn/ECR_Block,ECR_Block,ECR_Ignore,ECR_Block,ECR_Block"));
	EXPECT_TEXT_EQ(CollisionSummary(Character->GetDefaultSubobjectByName(TEXT("CharacterMesh0"))), TEXT("CharacterMesh/QueryOnly/ECC_Pawn/ECR_Block,ECR_Ignore,ECR_Ignore,ECR_Block,ECR_Ignore"));
}

// A make node starts from the struct's own defaults and shows only the members Blueprints see:
// Make SlateColor's Specified Color is the engine's magenta, and its styling rule has no pin.
TEST(NativeClassDefaults, MakeNodesStartFromTheStructsDefaults)
{
	UBlueprint* Blueprint = BlueprintTestWorld::NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	FGraphNodeCreator<UK2Node_MakeStruct> Creator(*Blueprint->UbergraphPages[0]);
	UK2Node_MakeStruct* Make = Creator.CreateNode(false);
	// The struct is set before Finalize, so the pins are built from SlateColor's members.
	Make->StructType = FindObject<UScriptStruct>(nullptr, TEXT("/Script/SlateCore.SlateColor"));
	ASSERT_NE(Make->StructType, nullptr);
	Creator.Finalize();
	const UEdGraphPin* Color = Make->FindPin(TEXT("SpecifiedColor"));
	ASSERT_NE(Color, nullptr);
	EXPECT_TEXT_EQ(Color->DefaultValue, TEXT("(R=1.000000,G=0.000000,B=1.000000,A=1.000000)"));
	// The value shown and the value recorded as the generated default are both magenta.
	EXPECT_TEXT_EQ(Color->AutogeneratedDefaultValue, TEXT("(R=1.000000,G=0.000000,B=1.000000,A=1.000000)"));
	// SlateColor's color rule member gets no pin on the make node.
	EXPECT_EQ(Make->FindPin(TEXT("ColorUseRule")), nullptr);
}
