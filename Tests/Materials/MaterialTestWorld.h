#pragma once

#include "CoreMinimal.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"
#include "Templates/SubclassOf.h"

class UMaterial;
class UMaterialExpression;
class UMaterialFunction;
class UMaterialInstanceConstant;
class UMaterialInterface;
class UTexture2D;

namespace MaterialTest
{
	using SorvanTestHandlers::FReply;

	/** Object world and editor once per process; "/Game/" is a scratch copy of the sample content. */
	void EnsureWorld();
	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson);

	/** A new, empty material "/Game/MaterialTests/<Name>" made by its factory, in memory. */
	UMaterial* NewMaterial(const FString& Name);
	UMaterialFunction* NewFunction(const FString& Name);
	UMaterialInstanceConstant* NewInstance(const FString& Name, UMaterialInterface* Parent);
	/** A texture asset "/Game/MaterialTests/Textures/<Name>". */
	UTexture2D* NewTexture(const FString& Name);
	UMaterialExpression* Add(UMaterial* Material, TSubclassOf<UMaterialExpression> Class, int32 X = 0, int32 Y = 0);
	template <class T>
	T* Add(UMaterial* Material, int32 X = 0, int32 Y = 0)
	{
		return (T*)Add(Material, T::StaticClass(), X, Y);
	}

	/** The describe_material reply body of the material: the whole graph as the tools show it. */
	FString Describe(const UMaterial* Material);
	/** The records under Key of the reply's data. */
	TArray<TSharedPtr<FJsonObject>> Records(const FReply& Reply, const TCHAR* Key);

	using SorvanTestEditorWorld::GetUndoDepth;
	using SorvanTestEditorWorld::Redo;
	using SorvanTestEditorWorld::Undo;
}
