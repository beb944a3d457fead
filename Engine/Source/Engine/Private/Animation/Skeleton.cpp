/*
 * Keeps a skeleton's slot groups, notify names and compatible skeletons, and answers whether
 * another skeleton, given as an object or as exported text, may be used with it in the editor. A
 * slot is moved by removing it from every group and adding it to the target group, which is
 * created if missing. A new skeleton starts with the default group holding the default slot.
 */
#include "Animation/Skeleton.h"

#include "UObject/UnrealType.h"

const FName FAnimSlotGroup::DefaultGroupName(TEXT("DefaultGroup"));
const FName FAnimSlotGroup::DefaultSlotName(TEXT("DefaultSlot"));

IMPLEMENT_STRUCT(FAnimSlotGroup, TEXT("/Script/Engine"))
void FAnimSlotGroup::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("GroupName"), &FAnimSlotGroup::GroupName);
	R.Property(TEXT("SlotNames"), &FAnimSlotGroup::SlotNames);
}

IMPLEMENT_CLASS(USkeleton, TEXT("/Script/Engine"), CLASS_None)
void USkeleton::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BoneNames"), &USkeleton::BoneNames, CPF_Edit);
	R.Property(TEXT("SlotGroups"), &USkeleton::SlotGroups, CPF_Edit);
	R.Property(TEXT("AnimationNotifies"), &USkeleton::AnimationNotifies, CPF_Edit);
	R.Property(TEXT("CompatibleSkeletons"), &USkeleton::CompatibleSkeletons, CPF_Edit);
}

USkeleton::USkeleton()
{
	FAnimSlotGroup DefaultGroup;
	DefaultGroup.GroupName = FAnimSlotGroup::DefaultGroupName;
	DefaultGroup.SlotNames.Add(FAnimSlotGroup::DefaultSlotName);
	SlotGroups.Add(DefaultGroup);
}

void USkeleton::RegisterSlotNode(const FName& InSlotName)
{
	if (InSlotName.IsNone() || ContainsSlotName(InSlotName))
	{
		return;
	}
	// New, non-None slots go into the default group, which is recreated first if it was removed.
	SetSlotGroupName(InSlotName, FAnimSlotGroup::DefaultGroupName);
}

void USkeleton::SetSlotGroupName(const FName& InSlotName, const FName& InGroupName)
{
	for (FAnimSlotGroup& Group : SlotGroups)
	{
		// Removing from every group first leaves the slot in exactly one group after the call.
		Group.SlotNames.Remove(InSlotName);
	}
	AddSlotGroupName(InGroupName);
	for (FAnimSlotGroup& Group : SlotGroups)
	{
		if (Group.GroupName == InGroupName)
		{
			Group.SlotNames.Add(InSlotName);
			return;
		}
	}
}

bool USkeleton::AddSlotGroupName(const FName& InNewGroupName)
{
	if (FindAnimSlotGroup(InNewGroupName) != nullptr)
	{
		return false;
	}
	FAnimSlotGroup NewGroup;
	NewGroup.GroupName = InNewGroupName;
	SlotGroups.Add(NewGroup);
	return true;
}

const FAnimSlotGroup* USkeleton::FindAnimSlotGroup(const FName& InGroupName) const
{
	return SlotGroups.FindByPredicate([&InGroupName](const FAnimSlotGroup& Group) { return Group.GroupName == InGroupName; });
}

bool USkeleton::ContainsSlotName(const FName& InSlotName) const
{
	return !GetSlotGroupName(InSlotName).IsNone();
}

FName USkeleton::GetSlotGroupName(const FName& InSlotName) const
{
	for (const FAnimSlotGroup& Group : SlotGroups)
	{
		if (Group.SlotNames.Contains(InSlotName))
		{
			return Group.GroupName;
		}
	}
	return NAME_None;
}

void USkeleton::AddNewAnimationNotify(FName NewAnimNotifyName)
{
	if (!NewAnimNotifyName.IsNone())
	{
		// None is ignored, and AddUnique keeps each name once.
		AnimationNotifies.AddUnique(NewAnimNotifyName);
	}
}

void USkeleton::AddCompatibleSkeleton(const USkeleton* SourceSkeleton)
{
	if (SourceSkeleton && SourceSkeleton != this)
	{
		CompatibleSkeletons.AddUnique(const_cast<USkeleton*>(SourceSkeleton));
	}
}

void USkeleton::RemoveCompatibleSkeleton(const USkeleton* SourceSkeleton)
{
	CompatibleSkeletons.Remove(const_cast<USkeleton*>(SourceSkeleton));
}

bool USkeleton::IsCompatibleForEditor(const USkeleton* InSkeleton) const
{
	if (InSkeleton == nullptr)
	{
		return false;
	}
	// Compatibility is one-way: only this skeleton's own list is consulted, and null is never
	// compatible.
	return InSkeleton == this || CompatibleSkeletons.Contains(const_cast<USkeleton*>(InSkeleton));
}

bool USkeleton::IsCompatibleForEditor(const FString& SkeletonAssetString) const
{
	const FString Path = ExtractObjectPath(SkeletonAssetString);
	// An empty path or the text None means no skeleton, so nothing matches.
	if (Path.IsEmpty() || Path.Equals(TEXT("None")))
	{
		return false;
	}
	// Paths are compared ignoring case, first with this skeleton and then with each non-null
	// compatible skeleton.
	if (Path.Equals(GetPathName(), ESearchCase::IgnoreCase))
	{
		return true;
	}
	for (const USkeleton* Compatible : CompatibleSkeletons)
	{
		if (Compatible && Path.Equals(Compatible->GetPathName(), ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

FString USkeleton::ExtractObjectPath(const FString& ExportText)
{
	FString Text = ExportText.TrimStartAndEnd();
	const int32 FirstQuote = Text.Find(TEXT("'"));
	// Quoted form: e.g. Skeleton'/Game/Hero.Hero' has its first quote at 8 and length 25, so
	// Mid(9, 15) returns /Game/Hero.Hero. A lone quote, or text not ending in a quote, falls
	// through.
	if (FirstQuote != INDEX_NONE && Text.EndsWith(TEXT("'")) && Text.Len() > FirstQuote + 1)
	{
		return Text.Mid(FirstQuote + 1, Text.Len() - FirstQuote - 2);
	}
	// Otherwise surrounding double quotes are stripped, and a plain path comes back only trimmed.
	Text = Text.TrimQuotes();
	return Text;
}
