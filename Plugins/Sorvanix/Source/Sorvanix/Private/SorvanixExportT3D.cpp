#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphUtilities.h"
#include "SorvanixModule.h"
#include "SorvanixReadBlueprint.h"
#include "SorvanixT3D.h"
#include "SorvanixTruncation.h"

#include <cmath>

namespace
{
	/** Blocks per page when a page is asked for without a usable limit. */
	constexpr int32 DefaultPageLimit = 50;

	/** A paging value: a number cut towards zero and clamped into 32 bits; -1 (not given) otherwise. */
	int32 ReadPagingValue(const TSharedPtr<FJsonObject>& Body, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Body->TryGetField(Key);
		double Number = 0.0;
		if (!Value.IsValid() || !Value->TryGetNumber(Number) || std::isnan(Number))
		{
			return -1;
		}
		const double Truncated = std::trunc(Number);
		if (Truncated >= double(MAX_int32))
		{
			return MAX_int32;
		}
		if (Truncated <= double(MIN_int32))
		{
			return MIN_int32;
		}
		return int32(Truncated);
	}

	/**
	 * The text to page instead of the whole stripped text: every node block that the page can hold
	 * stripped, every other block only counted (an empty block stands in for it). Stripping works
	 * line by line and keeps the lines that open and close blocks, so each block strips to exactly
	 * one block and paging this text gives the same page, counts and marker as paging the whole
	 * stripped text. Only text after the last block can strip to nothing, so the last block is
	 * always stripped too.
	 */
	FString StripPageBlocks(const FString& T3D, int32 Offset, int32 Limit)
	{
		const TArray<FString> Blocks = FSorvanixTruncation::SplitT3DIntoNodeBlocks(T3D);
		const int32 Total = Blocks.Num();
		const int32 Start = FMath::Clamp(Offset, 0, Total);
		const int32 End = int32(FMath::Min(int64(Start) + FMath::Max(Limit, 1), int64(Total)));
		FString Result;
		for (int32 Index = 0; Index < Total; ++Index)
		{
			if ((Index >= Start && Index < End) || Index == Total - 1)
			{
				Result += SorvanixT3D::StripT3D(Blocks[Index]);
			}
			else
			{
				Result += TEXT("Begin Object\nEnd Object\n");
			}
		}
		return Result;
	}
}

bool FSorvanixModule::HandleExportT3D(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixReadBlueprint::FReadTarget Target;
	if (!SorvanixReadBlueprint::ResolveTarget(Request, OnComplete, true, Target))
	{
		return true;
	}
	const TSharedPtr<FJsonObject>& Body = Target.Body;
	UEdGraph* Graph = Target.Graph;

	bool bStrip = true;
	if (Body->HasField(TEXT("strip")))
	{
		Body->TryGetBoolField(TEXT("strip"), bStrip);
	}
	bool bIncludeLinked = false;
	Body->TryGetBoolField(TEXT("include_linked"), bIncludeLinked);

	TSet<FString> Names;
	const TArray<TSharedPtr<FJsonValue>>* NodeList = nullptr;
	if (Body->TryGetArrayField(TEXT("nodes"), NodeList) && NodeList)
	{
		for (const TSharedPtr<FJsonValue>& Entry : *NodeList)
		{
			FString Name;
			if (Entry.IsValid() && Entry->TryGetString(Name))
			{
				Names.Add(Name);
			}
		}
	}

	TSet<UObject*> ExportSet;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node == nullptr || (Names.Num() > 0 && !Names.Contains(Node->GetName())))
		{
			continue;
		}
		ExportSet.Add(Node);
		if (bIncludeLinked && Names.Num() > 0)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				for (const UEdGraphPin* Link : Pin ? Pin->LinkedTo : TArray<UEdGraphPin*>())
				{
					if (UEdGraphNode* Neighbour = Link ? Link->GetOwningNodeUnchecked() : nullptr)
					{
						ExportSet.Add(Neighbour);
					}
				}
			}
		}
	}

	FString Text;
	if (ExportSet.Num() > 0)
	{
		FEdGraphUtilities::ExportNodesToText(ExportSet, Text);
	}

	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("blueprint"), Target.BlueprintText);
	Data->SetStringField(TEXT("graph"), Graph->GetName());

	int32 Offset = ReadPagingValue(Body, TEXT("offset"));
	int32 Limit = ReadPagingValue(Body, TEXT("limit"));
	const bool bPaginate = Offset >= 0 || Limit >= 0;
	if (bPaginate)
	{
		Offset = FMath::Max(Offset, 0);
		Limit = Limit <= 0 ? DefaultPageLimit : Limit;
	}
	if (bStrip && bPaginate)
	{
		Text = StripPageBlocks(Text, Offset, Limit);
	}
	else if (bStrip)
	{
		Text = SorvanixT3D::StripT3D(Text);
	}

	if (bPaginate)
	{
		const FTruncationResult Page = FSorvanixTruncation::PaginateT3DNodes(Text, Offset, Limit);
		Text = Page.Text;
		Data->SetNumberField(TEXT("total_nodes"), Page.TotalItems);
		Data->SetNumberField(TEXT("offset"), Offset);
		Data->SetNumberField(TEXT("limit"), Limit);
		Data->SetNumberField(TEXT("returned_nodes"), Page.IncludedItems);
	}

	TArray<TSharedPtr<FJsonValue>> NodeEntries;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node == nullptr)
		{
			continue;
		}
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Node->GetName());
		Entry->SetStringField(TEXT("class"), Node->GetClass()->GetName());
		Entry->SetStringField(TEXT("title"), Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString());
		Entry->SetNumberField(TEXT("x"), Node->NodePosX);
		Entry->SetNumberField(TEXT("y"), Node->NodePosY);
		NodeEntries.Add(MakeShared<FJsonValueObject>(Entry));
	}
	Data->SetStringField(TEXT("t3d"), Text);
	Data->SetNumberField(TEXT("node_count"), Graph->Nodes.Num());
	Data->SetArrayField(TEXT("nodes"), MoveTemp(NodeEntries));
	SendSuccess(OnComplete, Data);
	return true;
}
