#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

#include <concepts>

/** A named group of montage slots; a slot belongs to exactly one group. */
struct FAnimSlotGroup
{
	DECLARE_STRUCT(FAnimSlotGroup)

	static const FName DefaultGroupName;
	static const FName DefaultSlotName;

	FName GroupName;
	TArray<FName> SlotNames;
};

/**
 * The bone hierarchy animation assets are authored for. Besides its bones it keeps the montage
 * slots and their groups, the names of skeleton notifies, and the other skeletons whose assets
 * the editor lets it use.
 */
class USkeleton : public UObject
{
	DECLARE_CLASS(USkeleton, UObject)
public:
	USkeleton();

	/** Bone names in hierarchy order (the root first). */
	TArray<FName> BoneNames;
	TArray<FAnimSlotGroup> SlotGroups;
	/** Notify names offered for this skeleton's assets. */
	TArray<FName> AnimationNotifies;
	/** Skeletons whose assets this skeleton accepts in the editor. */
	TArray<USkeleton*> CompatibleSkeletons;

	// Slots

	/** Adds the slot to the default group unless some group already holds it. */
	void RegisterSlotNode(const FName& InSlotName);
	/** Moves the slot into the group (the group is made when missing). */
	void SetSlotGroupName(const FName& InSlotName, const FName& InGroupName);
	/** False when a group of that name exists already. */
	bool AddSlotGroupName(const FName& InNewGroupName);
	const FAnimSlotGroup* FindAnimSlotGroup(const FName& InGroupName) const;
	bool ContainsSlotName(const FName& InSlotName) const;
	/** The group of the slot, or NAME_None. */
	FName GetSlotGroupName(const FName& InSlotName) const;
	const TArray<FAnimSlotGroup>& GetSlotGroups() const { return SlotGroups; }

	// Notifies

	/** Adds the name once (names compare without letter case). */
	void AddNewAnimationNotify(FName NewAnimNotifyName);

	// Compatibility

	const TArray<USkeleton*>& GetCompatibleSkeletons() const { return CompatibleSkeletons; }
	void AddCompatibleSkeleton(const USkeleton* SourceSkeleton);
	void RemoveCompatibleSkeleton(const USkeleton* SourceSkeleton);
	/** The same skeleton, or one listed among this skeleton's compatible skeletons. */
	bool IsCompatibleForEditor(const USkeleton* InSkeleton) const;
	/** The same test on a skeleton named by its text: an object path, or an export text "Class'Path'". */
	bool IsCompatibleForEditor(const FString& SkeletonAssetString) const;
	/** The same test on an asset's registry record, through the skeleton path in its tag (nothing is loaded). */
	template <typename TAssetData>
		requires requires(const TAssetData& Data, FString& Out) { { Data.GetTagValue(FName(), Out) } -> std::convertible_to<bool>; }
	bool IsCompatibleForEditor(const TAssetData& AssetData, const TCHAR* InTag = TEXT("Skeleton")) const
	{
		FString TagValue;
		if (!AssetData.GetTagValue(FName(InTag), TagValue))
		{
			return false;
		}
		return IsCompatibleForEditor(TagValue);
	}

	/** The object path inside an export text ("Class'Path'" gives Path); other texts come back unchanged. */
	static FString ExtractObjectPath(const FString& ExportText);
};
