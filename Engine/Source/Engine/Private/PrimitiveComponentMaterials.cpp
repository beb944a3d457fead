/*
 * Handles the material-slot calls through reflection only. Each handler looks up its parameters on
 * the context object's UFunction of the same name, reads them from the Parms buffer and writes any
 * result back into it. OverrideMaterials is reached through its FArrayProperty and edited with
 * FScriptArrayHelper, and the mesh asset is reached through its object property.
 * RegisterPrimitiveComponentMaterialNatives binds the three handlers by name to the
 * PrimitiveComponent class path.
 */
#include "CoreMinimal.h"
#include "EngineStructs.h"
#include "UObject/Class.h"
#include "UObject/ObjectCatalogue.h"
#include "UObject/UnrealType.h"

/**
 * The material-slot functions of primitive components (SetMaterial, GetMaterial, GetNumMaterials),
 * working on a mesh component's OverrideMaterials as the engine's do: setting a slot past the end
 * grows the override list with empty entries; the slot count is the larger of the mesh asset's
 * material count and the override count.
 */
namespace PrimitiveComponentMaterials
{
	// Yields null when the object is null, when the class has no property of that name, or when
	// that property is not an array.
	FArrayProperty* FindArray(const UObject* Object, const TCHAR* Name)
	{
		return Object ? CastField<FArrayProperty>(Object->GetClass()->FindPropertyByName(FName(Name))) : nullptr;
	}

	int32 GetArrayNum(const UObject* Object, const TCHAR* Name)
	{
		const FArrayProperty* Array = FindArray(Object, Name);
		// A missing array counts as 0 slots, so callers need no separate null check.
		return Array ? FScriptArrayHelper(Array, Array->ContainerPtrToValuePtr<void>(Object)).Num() : 0;
	}

	/** The material count of the component's mesh asset (its StaticMaterials). */
	int32 GetMeshSlotCount(const UObject* Component)
	{
		// The names are tried in order and the first one that holds a mesh decides. A component
		// with neither property, or with both left empty, reports 0.
		const TCHAR* const MeshProperties[] = {TEXT("StaticMesh"), TEXT("SkeletalMeshAsset")};
		for (const TCHAR* Name : MeshProperties)
		{
			const FObjectPropertyBase* MeshProperty = CastField<FObjectPropertyBase>(Component->GetClass()->FindPropertyByName(FName(Name)));
			const UObject* Mesh = MeshProperty ? MeshProperty->GetObjectPropertyValue_InContainer(Component) : nullptr;
			if (Mesh)
			{
				// If the mesh has no StaticMaterials array this returns 0 and does not go on to
				// try the later property names.
				return GetArrayNum(Mesh, TEXT("StaticMaterials"));
			}
		}
		return 0;
	}

	template <typename TProperty>
	TProperty* Param(UObject* Context, const TCHAR* FunctionName, const TCHAR* Name)
	{
		// The parameter is found on the UFunction the context class declares under FunctionName;
		// the result is null when that function or parameter is missing or has another type.
		const UFunction* Function = Context ? Context->FindFunction(FName(FunctionName)) : nullptr;
		return Function ? CastField<TProperty>(Function->FindPropertyByName(FName(Name))) : nullptr;
	}

	void SetMaterial(UObject* Context, void* Parms)
	{
		const FIntProperty* IndexParam = Param<FIntProperty>(Context, TEXT("SetMaterial"), TEXT("ElementIndex"));
		const FObjectPropertyBase* MaterialParam = Param<FObjectPropertyBase>(Context, TEXT("SetMaterial"), TEXT("Material"));
		FArrayProperty* Overrides = FindArray(Context, TEXT("OverrideMaterials"));
		const FObjectPropertyBase* Element = Overrides ? CastField<FObjectPropertyBase>(Overrides->Inner) : nullptr;
		// A missing index parameter becomes INDEX_NONE, so the guard below turns the call into a
		// no-op.
		const int32 Index = IndexParam ? IndexParam->GetPropertyValue_InContainer(Parms) : INDEX_NONE;
		if (!MaterialParam || !Element || Index < 0)
		{
			return;
		}
		FScriptArrayHelper Helper(Overrides, Overrides->ContainerPtrToValuePtr<void>(Context));
		// Growing example: with 2 overrides and Index 4, AddValues(3) gives 5 entries, and slots 2
		// and 3 hold default (null) materials.
		if (Helper.Num() <= Index)
		{
			Helper.AddValues(Index + 1 - Helper.Num());
		}
		// The material pointer is copied from Parms straight into the raw element memory of the
		// chosen slot.
		Element->SetObjectPropertyValue(Helper.GetRawPtr(Index), MaterialParam->GetObjectPropertyValue_InContainer(Parms));
	}

	void GetMaterial(UObject* Context, void* Parms)
	{
		const FIntProperty* IndexParam = Param<FIntProperty>(Context, TEXT("GetMaterial"), TEXT("ElementIndex"));
		const FObjectPropertyBase* Return = Param<FObjectPropertyBase>(Context, TEXT("GetMaterial"), TEXT("ReturnValue"));
		const FArrayProperty* Overrides = FindArray(Context, TEXT("OverrideMaterials"));
		const FObjectPropertyBase* Element = Overrides ? CastField<FObjectPropertyBase>(Overrides->Inner) : nullptr;
		// When the reflection data is incomplete the return slot in Parms is left untouched.
		if (!IndexParam || !Return || !Element)
		{
			return;
		}
		FScriptArrayHelper Helper(Overrides, Overrides->ContainerPtrToValuePtr<void>(Context));
		const int32 Index = IndexParam->GetPropertyValue_InContainer(Parms);
		// Only overrides are consulted: an index past the override list returns null, even where
		// the mesh asset has a material in that slot.
		Return->SetObjectPropertyValue_InContainer(Parms, Helper.IsValidIndex(Index) ? Element->GetObjectPropertyValue(Helper.GetRawPtr(Index)) : nullptr);
	}

	void GetNumMaterials(UObject* Context, void* Parms)
	{
		if (FIntProperty* Return = Param<FIntProperty>(Context, TEXT("GetNumMaterials"), TEXT("ReturnValue")))
		{
			// Example: with 1 override and a mesh with 3 materials, this returns 3.
			Return->SetPropertyValue_InContainer(Parms, FMath::Max(GetArrayNum(Context, TEXT("OverrideMaterials")), GetMeshSlotCount(Context)));
		}
	}
}

void UE::Engine::Private::RegisterPrimitiveComponentMaterialNatives()
{
	using namespace PrimitiveComponentMaterials;
	const TCHAR* const Class = TEXT("/Script/Engine.PrimitiveComponent");
	FObjectCatalogue::RegisterNativeFunction(Class, TEXT("SetMaterial"), &SetMaterial);
	FObjectCatalogue::RegisterNativeFunction(Class, TEXT("GetMaterial"), &GetMaterial);
	FObjectCatalogue::RegisterNativeFunction(Class, TEXT("GetNumMaterials"), &GetNumMaterials);
}
