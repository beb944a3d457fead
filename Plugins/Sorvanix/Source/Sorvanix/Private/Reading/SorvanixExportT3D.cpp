#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Review/SorvanixReviewGraph.h"
#include "Misc/Optional.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixReadBlueprint.h"
#include "Reading/SorvanixT3D.h"
#include "Reading/SorvanixT3DText.h"
#include "Reading/SorvanixTruncation.h"

#include <cmath>

namespace
{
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

	/** The nodes "nodes" names (every node when it names none), with their neighbours when "include_linked" asks; in node order, each once. */
	TSet<UObject*> CollectExportSet(const TSharedPtr<FJsonObject>& Body, UEdGraph* Graph)
	{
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
		return ExportSet;
	}

	/** The nodes [Start, End) of Nodes with their class, title and position. */
	template <typename NodeArrayType>
	TArray<TSharedPtr<FJsonValue>> MakeNodeList(const NodeArrayType& Nodes, int32 Start, int32 End)
	{
		TArray<TSharedPtr<FJsonValue>> NodeEntries;
		NodeEntries.Reserve(End - Start);
		for (int32 Index = Start; Index < End; ++Index)
		{
			const UEdGraphNode* Node = Nodes[Index];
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
		return NodeEntries;
	}

	/** The nodes of the export set that the engine's clipboard export writes (it skips destroyed ones), in the set's order. */
	TArray<UEdGraphNode*> GetExportedNodes(const TSet<UObject*>& ExportSet)
	{
		TArray<UEdGraphNode*> Nodes;
		for (UObject* Object : ExportSet)
		{
			if (IsValid(Object))
			{
				Nodes.Add(CastChecked<UEdGraphNode>(Object));
			}
		}
		return Nodes;
	}

	/**
	 * The text an export is written into, kept by the thread for its next export: a big graph's
	 * export is megabytes, and writing them into freshly mapped memory on every request cost more
	 * than writing the text. An export made while another one holds it uses a text of its own.
	 */
	class FKeptExportText
	{
	public:
		FKeptExportText()
			: Text(bKeptInUse ? Own : Kept)
			, bUsesKept(!bKeptInUse)
		{
			bKeptInUse = true;
			Text.Reset();
		}
		~FKeptExportText()
		{
			if (bUsesKept)
			{
				// A very big export does not keep its memory for the rest of the session.
				if (int64(Kept.GetCharArray().Max()) * int64(sizeof(TCHAR)) > KeptLimitBytes)
				{
					Kept.Empty();
				}
				bKeptInUse = false;
			}
		}
		FKeptExportText(const FKeptExportText&) = delete;
		FKeptExportText& operator=(const FKeptExportText&) = delete;

		FString& Get() { return Text; }

	private:
		static constexpr int64 KeptLimitBytes = 16 * 1024 * 1024;
		static thread_local FString Kept;
		static thread_local bool bKeptInUse;
		FString Own;
		FString& Text;
		bool bUsesKept;
	};
	thread_local FString FKeptExportText::Kept;
	thread_local bool FKeptExportText::bKeptInUse = false;

	/**
	 * A JSON string that borrows its text for the time of one reply: the export's text goes into the
	 * reply without a copy, and its memory goes back to the kept text once the reply is written.
	 */
	class FJsonValueLentString : public FJsonValueString
	{
	public:
		explicit FJsonValueLentString(FString&& InText)
			: FJsonValueString(MoveTemp(InText))
		{
		}

		/** The text back, once nothing reads this value any more; the value is empty after. */
		FString GiveBack() { return MoveTemp(Value); }
	};

	/** The names of the exported nodes, when they are not the whole graph: the links a part of a graph keeps. */
	TOptional<TSet<FString>> GetPartNames(const TArray<UEdGraphNode*>& Exported, const UEdGraph* Graph)
	{
		if (Exported.Num() == Graph->Nodes.Num())
		{
			return {};
		}
		TSet<FString> Names;
		Names.Reserve(Exported.Num());
		for (const UEdGraphNode* Node : Exported)
		{
			Names.Add(Node->GetName());
		}
		return Names;
	}

	/**
	 * Takes the links to nodes outside Names out of a block's pin records, as the engine's paste
	 * breaks them: a part of a graph then imports as it was exported, wherever it goes. A record
	 * left without links loses its LinkedTo field.
	 */
	void LeaveOutLinksOutside(FString& Block, const TSet<FString>& Names)
	{
		static const FString Field(TEXT("LinkedTo=("));
		for (int32 At = SorvanixT3DText::FindOutsideQuotes(Block, Field); At != INDEX_NONE; At = SorvanixT3DText::FindOutsideQuotes(Block, Field, At + 1))
		{
			const int32 ListStart = At + Field.Len();
			const int32 ListEnd = Block.Find(TEXT(")"), ESearchCase::CaseSensitive, ESearchDir::FromStart, ListStart);
			if (ListEnd == INDEX_NONE)
			{
				return;
			}
			TArray<FString> Entries;
			Block.Mid(ListStart, ListEnd - ListStart).ParseIntoArray(Entries, TEXT(","), true);
			FString Kept;
			for (const FString& Entry : Entries)
			{
				int32 Blank = INDEX_NONE;
				if (Entry.TrimStart().FindChar(TEXT(' '), Blank) && Names.Contains(Entry.TrimStart().Left(Blank)))
				{
					Kept += Entry + TEXT(",");
				}
			}
			if (Kept.Len() == ListEnd - ListStart)
			{
				continue;
			}
			if (Kept.IsEmpty())
			{
				const int32 FieldEnd = ListEnd + 1 < Block.Len() && Block[ListEnd + 1] == TEXT(',') ? ListEnd + 2 : ListEnd + 1;
				Block.RemoveAt(At, FieldEnd - At, false);
				--At;
			}
			else
			{
				Block.RemoveAt(ListStart, ListEnd - ListStart, false);
				Block.InsertAt(ListStart, Kept);
			}
		}
	}

	/**
	 * The T3D text of Nodes[Start, End), stripped when asked, appended to Out. Each node exports as
	 * one block of its own and is stripped right after, while its text is still in the cache: the
	 * whole graph's export never exists at once.
	 */
	void AppendNodeRange(const TArray<UEdGraphNode*>& Nodes, int32 Start, int32 End, bool bStrip, const TSet<FString>* KeepLinksAmong, FString& Out)
	{
		TSet<UObject*> One;
		FString Block;
		for (int32 Index = Start; Index < End; ++Index)
		{
			One.Reset();
			One.Add(Nodes[Index]);
			SorvanixReviewGraph::ExportNodesToText(One, Block);
			if (KeepLinksAmong)
			{
				LeaveOutLinksOutside(Block, *KeepLinksAmong);
			}
			if (bStrip)
			{
				SorvanixT3D::AppendStrippedT3D(Block, Out);
			}
			else
			{
				Out += Block;
			}
		}
	}

	/** The exported nodes a page of Offset and Limit holds: [Start, End). */
	struct FPageRange
	{
		int32 Start = 0;
		int32 End = 0;

		FPageRange(int32 Total, int32 Offset, int32 Limit)
			: Start(FMath::Clamp(Offset, 0, Total))
			, End(int32(FMath::Min(int64(Start) + FMath::Max(Limit, 1), int64(Total))))
		{
		}
	};

	/**
	 * One page of the export: only the page's nodes are exported and stripped, so a page costs what
	 * its nodes cost. As every node is one block, this is the page that paging the whole text gives.
	 */
	FTruncationResult ExportPage(const TArray<UEdGraphNode*>& Nodes, const FPageRange& Range, bool bStrip, const TSet<FString>* KeepLinksAmong)
	{
		const int32 Total = Nodes.Num();
		const int32 Start = Range.Start;
		const int32 End = Range.End;
		// Paging the page's own text rebuilds its blocks line by line, as paging the whole text does.
		FString Text;
		AppendNodeRange(Nodes, Start, End, bStrip, KeepLinksAmong, Text);
		FTruncationResult Page = FSorvanixTruncation::PaginateT3DNodes(Text, 0, End - Start);
		Page.Text += FSorvanixTruncation::MakePageMarker(Start, End, Total);
		Page.TotalItems = Total;
		Page.IncludedItems = End - Start;
		Page.OmittedItems = Total - Page.IncludedItems;
		return Page;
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
	const TArray<UEdGraphNode*> Exported = GetExportedNodes(CollectExportSet(Body, Graph));
	const TOptional<TSet<FString>> PartNames = GetPartNames(Exported, Graph);
	const TSet<FString>* KeepLinksAmong = PartNames.IsSet() ? &PartNames.GetValue() : nullptr;
	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("blueprint"), Target.BlueprintText);
	Data->SetStringField(TEXT("graph"), Graph->GetName());

	int32 Offset = ReadPagingValue(Body, TEXT("offset"));
	int32 Limit = ReadPagingValue(Body, TEXT("limit"));
	FKeptExportText KeptText;
	FString& Text = KeptText.Get();
	TArray<TSharedPtr<FJsonValue>> NodeList;
	if (Offset >= 0 || Limit >= 0)
	{
		Offset = FMath::Max(Offset, 0);
		Limit = Limit <= 0 ? FSorvanixTruncation::DefaultPageNodes : Limit;
		const FPageRange Range(Exported.Num(), Offset, Limit);
		const FTruncationResult Page = ExportPage(Exported, Range, bStrip, KeepLinksAmong);
		// A page lists its own nodes, so that it costs its page: the whole graph's list is the graph's size again.
		NodeList = MakeNodeList(Exported, Range.Start, Range.End);
		Text += Page.Text;
		Data->SetNumberField(TEXT("total_nodes"), Page.TotalItems);
		Data->SetNumberField(TEXT("offset"), Offset);
		Data->SetNumberField(TEXT("limit"), Limit);
		Data->SetNumberField(TEXT("returned_nodes"), Page.IncludedItems);
	}
	else
	{
		AppendNodeRange(Exported, 0, Exported.Num(), bStrip, KeepLinksAmong, Text);
		// The nodes exported, not the graph's: an export of one named node lists that node.
		NodeList = MakeNodeList(Exported, 0, Exported.Num());
	}

	const TSharedRef<FJsonValueLentString> T3DValue = MakeShared<FJsonValueLentString>(MoveTemp(Text));
	Data->SetField(TEXT("t3d"), T3DValue);
	Data->SetNumberField(TEXT("node_count"), Graph->Nodes.Num());
	Data->SetArrayField(TEXT("nodes"), NodeList);
	SendSuccess(OnComplete, Data);
	// The reply is written: the text's memory goes back to be kept for the next export.
	Text = T3DValue->GiveBack();
	return true;
}
