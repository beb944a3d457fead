#include "EdGraphUtilities.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/ObjectText.h"

namespace
{
	/** A top-level "Begin Object ... End Object" block of the text with its class. */
	struct FNodeBlock
	{
		FString Text;
		FString ClassPath;
	};

	FString ClassOfBeginLine(const FString& Line)
	{
		FString Value;
		if (ObjectText::ParseAttribute(Line, TEXT("Class"), Value))
		{
			return Value;
		}
		return FString();
	}

	/** Splits the text into its top-level blocks; nested blocks stay inside their parent. */
	void SplitTopLevelBlocks(const FString& Text, TArray<FNodeBlock>& OutBlocks)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		int32 Depth = 0;
		FNodeBlock Current;
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			if (Trimmed.StartsWith(TEXT("Begin Object")))
			{
				if (Depth == 0)
				{
					Current = FNodeBlock();
					Current.ClassPath = ClassOfBeginLine(Trimmed);
				}
				++Depth;
			}
			if (Depth > 0)
			{
				Current.Text += Line;
				Current.Text += TEXT("\r\n");
			}
			if (Trimmed.StartsWith(TEXT("End Object")) && Depth > 0)
			{
				--Depth;
				if (Depth == 0)
				{
					OutBlocks.Add(Current);
				}
			}
		}
	}

	UClass* FindNodeClass(const FString& ClassPath)
	{
		if (ClassPath.IsEmpty())
		{
			return nullptr;
		}
		UClass* Class = UClass::TryFindTypeSlow<UClass>(ClassPath);
		return Class && Class->IsChildOf(UEdGraphNode::StaticClass()) && !Class->HasAnyClassFlags(CLASS_Abstract) ? Class : nullptr;
	}
}

namespace
{
	TArray<TSharedPtr<FGraphPanelNodeFactory>>& VisualNodeFactories()
	{
		static TArray<TSharedPtr<FGraphPanelNodeFactory>> Factories;
		return Factories;
	}
}

void FEdGraphUtilities::RegisterVisualNodeFactory(TSharedPtr<FGraphPanelNodeFactory> NewFactory)
{
	if (NewFactory.IsValid())
	{
		VisualNodeFactories().AddUnique(NewFactory);
	}
}

void FEdGraphUtilities::UnregisterVisualNodeFactory(TSharedPtr<FGraphPanelNodeFactory> OldFactory)
{
	VisualNodeFactories().Remove(OldFactory);
}

const TArray<TSharedPtr<FGraphPanelNodeFactory>>& FEdGraphUtilities::GetVisualNodeFactories()
{
	return VisualNodeFactories();
}

void FEdGraphUtilities::ExportNodesToText(const TSet<UObject*>& NodesToExport, FString& ExportedText)
{
	FObjectTextExportOptions Options;
	Options.LineTerminator = TEXT("\r\n");
	Options.IndentWidth = 3;
	Options.bWriteExportPath = true;
	for (UObject* Object : NodesToExport)
	{
		if (Object && Object->IsA(UEdGraphNode::StaticClass()) && IsValid(Object))
		{
			ObjectText::ExportObject(Object, ExportedText, Options, 0);
		}
	}
}

void FEdGraphUtilities::ImportNodesFromText(UEdGraph* DestinationGraph, const FString& TextToImport, TSet<UEdGraphNode*>& ImportedNodeSet)
{
	if (DestinationGraph == nullptr)
	{
		return;
	}
	TArray<FNodeBlock> Blocks;
	SplitTopLevelBlocks(TextToImport, Blocks);
	FString Accepted;
	for (const FNodeBlock& Block : Blocks)
	{
		if (FindNodeClass(Block.ClassPath) != nullptr)
		{
			Accepted += Block.Text;
		}
	}
	if (Accepted.IsEmpty())
	{
		return;
	}

	FObjectTextImportOptions Options;
	Options.bMakeUniqueNames = true;
	Options.bCallPostEditImport = true;
	Options.ExtraFlags = RF_Transactional;
	Options.PortFlags = PPF_Copy;
	TArray<UObject*> TopLevel;
	TMap<FString, UObject*> NameMap;
	FString Error;
	DestinationGraph->Modify();
	++UEdGraphNode::DeferLinkResolutionDepth;
	ObjectText::ImportObjects(Accepted, DestinationGraph, Options, &TopLevel, &Error, &NameMap);
	--UEdGraphNode::DeferLinkResolutionDepth;

	TArray<UEdGraphNode*> NewNodes;
	for (UObject* Object : TopLevel)
	{
		if (UEdGraphNode* Node = Cast<UEdGraphNode>(Object))
		{
			NewNodes.Add(Node);
		}
	}
	// Links name nodes as the text did; the imported nodes are found under their old names first.
	for (UEdGraphNode* Node : NewNodes)
	{
		Node->ResolvePendingLinks(&NameMap, true);
	}
	// Each side of a link between two pasted nodes comes from its own record; a text whose records
	// disagree (a renamed node, a hand-written text) would leave the link on one side only. Links to
	// nodes that were not pasted stay as the records say: callers decide what to do with those.
	TSet<const UEdGraphNode*> Pasted;
	for (const UEdGraphNode* Node : NewNodes)
	{
		Pasted.Add(Node);
	}
	for (UEdGraphNode* Node : NewNodes)
	{
		for (UEdGraphPin* Pin : Node->Pins)
		{
			for (UEdGraphPin* Other : Pin->LinkedTo)
			{
				if (Other != nullptr && Pasted.Contains(Other->GetOwningNodeUnchecked()))
				{
					Other->LinkedTo.AddUnique(Pin);
				}
			}
		}
	}
	for (UEdGraphNode* Node : NewNodes)
	{
		DestinationGraph->AddNode(Node, false, false);
		ImportedNodeSet.Add(Node);
	}
	DestinationGraph->NotifyGraphChanged();
}

bool FEdGraphUtilities::CanImportNodesFromText(const UEdGraph* DestinationGraph, const FString& TextToImport)
{
	if (DestinationGraph == nullptr)
	{
		return false;
	}
	TArray<FNodeBlock> Blocks;
	SplitTopLevelBlocks(TextToImport, Blocks);
	for (const FNodeBlock& Block : Blocks)
	{
		if (FindNodeClass(Block.ClassPath) != nullptr)
		{
			return true;
		}
	}
	return false;
}
