#include "EdGraphUtilities.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "Misc/OutputDevice.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/ObjectText.h"

DEFINE_LOG_CATEGORY_STATIC(LogEditorFactories, Log, All);

namespace
{
	FString ClassOfBeginLine(const FString& Line)
	{
		FString Value;
		if (ObjectText::ParseAttribute(Line, TEXT("Class"), Value))
		{
			return Value;
		}
		return FString();
	}

	/**
	 * Walks the text's top-level "Begin Object ... End Object" blocks; nested blocks stay inside their
	 * parent. OnBegin gets a block's trimmed first line and answers whether its lines are wanted,
	 * OnLine gets each wanted line, OnEnd gets the first line again once the block closes. True when
	 * the text ends inside a block.
	 */
	template <typename FOnBegin, typename FOnLine, typename FOnEnd>
	bool WalkTopLevelBlocks(const FString& Text, FOnBegin&& OnBegin, FOnLine&& OnLine, FOnEnd&& OnEnd)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		int32 Depth = 0;
		bool bWanted = false;
		FString BeginLine;
		for (const FString& Line : Lines)
		{
			const FString Trimmed = Line.TrimStartAndEnd();
			if (Trimmed.StartsWith(TEXT("Begin Object")))
			{
				if (Depth == 0)
				{
					BeginLine = Trimmed;
					bWanted = OnBegin(BeginLine);
				}
				++Depth;
			}
			if (Depth > 0 && bWanted)
			{
				OnLine(Line);
			}
			if (Trimmed.StartsWith(TEXT("End Object")) && Depth > 0 && --Depth == 0)
			{
				OnEnd(BeginLine);
			}
		}
		return Depth > 0;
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
	// The output is the export, never an addition to what the caller's string held. Its allocation
	// is kept: a caller exporting node after node into one string writes into memory it already has.
	ExportedText.Reset();
	bool bFirst = true;
	for (UObject* Object : NodesToExport)
	{
		if (Object && Object->IsA(UEdGraphNode::StaticClass()) && IsValid(Object))
		{
			ObjectText::ExportObject(Object, ExportedText, Options, 0);
			if (bFirst && NodesToExport.Num() > 1)
			{
				// Room for every node at half again the first one's length: a big export is not
				// regrown (and copied into fresh memory) a dozen times, and room never written costs nothing.
				ExportedText.Reserve((int32)FMath::Min<int64>(int64(ExportedText.Len()) * NodesToExport.Num() * 3 / 2, MAX_int32 / 4));
			}
			bFirst = false;
		}
	}
}

namespace EdGraphUtilitiesPrivate
{
	/**
	 * The text's top-level blocks of known node classes, each line ended by "\r\n", gathered in one
	 * pass (a big paste is not copied block by block first); a block of an unknown class is skipped
	 * with a warning, and one left open at the end of the text is dropped. A block that names a node
	 * its copy already holds begins another copy (one selection copied twice into one text): each
	 * copy is imported with links among its own nodes only.
	 */
	TArray<FString> AcceptKnownBlocks(const FString& Text)
	{
		TArray<FString> Copies;
		Copies.AddDefaulted();
		// Room for a carriage return on every line too: a text whose lines end in "\n" alone grows by
		// one character a line, and a big paste would otherwise be regrown into fresh memory.
		Copies.Last().Reserve(Text.Len() + Text.Len() / 8 + 2);
		TSet<FString> NamesOfCopy;
		int32 BlockStart = 0;
		bool bKnown = false;
		const bool bEndedInsideABlock = WalkTopLevelBlocks(Text,
			[&Copies, &NamesOfCopy, &BlockStart, &bKnown](const FString& BeginLine)
			{
				bKnown = FindNodeClass(ClassOfBeginLine(BeginLine)) != nullptr;
				FString Name;
				const bool bNamed = bKnown && ObjectText::ParseAttribute(BeginLine, TEXT("Name"), Name) && !Name.IsEmpty();
				if (bNamed && NamesOfCopy.Contains(Name))
				{
					Copies.AddDefaulted();
					NamesOfCopy.Reset();
				}
				if (bNamed)
				{
					NamesOfCopy.Add(Name);
				}
				BlockStart = Copies.Last().Len();
				return bKnown;
			},
			[&Copies](const FString& Line)
			{
				FString& Accepted = Copies.Last();
				Accepted += Line;
				Accepted += TEXT("\r\n");
			},
			[&bKnown](const FString& BeginLine)
			{
				if (!bKnown)
				{
					FString Name;
					ObjectText::ParseAttribute(BeginLine, TEXT("Name"), Name);
					UE_LOG(LogEditorFactories, Warning, TEXT("Unable to import '%s': class '%s' was not found; the object is skipped."), *Name, *ClassOfBeginLine(BeginLine));
				}
			});
		if (bEndedInsideABlock && bKnown)
		{
			Copies.Last().LeftInline(BlockStart, false);
		}
		Copies.RemoveAll([](const FString& Copy) { return Copy.IsEmpty(); });
		return Copies;
	}

	/** Whether the graph already holds a node of exactly this class. */
	bool GraphHoldsClass(const UEdGraph* Graph, const UClass* Class)
	{
		return Graph->Nodes.ContainsByPredicate([Class](const UEdGraphNode* Other) { return Other && Other->GetClass() == Class; });
	}

	/**
	 * Nodes that may not be pasted into the graph leave with their links: those the graph cannot
	 * hold, and a second one of the nodes a graph holds one of (entries, an animation graph's
	 * result), which never copy.
	 */
	void RemoveNodesThatCannotBePasted(UEdGraph* Graph, TArray<UEdGraphNode*>& Nodes)
	{
		for (int32 Index = Nodes.Num() - 1; Index >= 0; --Index)
		{
			UEdGraphNode* Node = Nodes[Index];
			const bool bSecondOfItsKind = !Node->CanDuplicateNode() && GraphHoldsClass(Graph, Node->GetClass());
			if (!bSecondOfItsKind && Node->CanPasteHere(Graph))
			{
				continue;
			}
			UE_LOG(LogEditorFactories, Warning, TEXT("'%s' (%s) cannot be pasted into graph '%s'; it is left out."), *Node->GetName(), *Node->GetClass()->GetName(), *Graph->GetName());
			Node->BreakAllNodeLinks();
			Node->MarkAsGarbage();
			Nodes.RemoveAt(Index);
		}
	}

	/**
	 * What the pasted text holds that its nodes do not keep as written (a key no node or pin record
	 * has, a key given twice, a value that does not parse, a link entry that names no pin), told to
	 * the log as the editor's paste tells it. A reference to an object this editor does not hold is
	 * not told here: the copied nodes' own references are pointed at the copies by the paste step,
	 * and what stays unresolved is named with the node that needs it.
	 */
	class FPasteWarnings : public FOutputDevice
	{
	public:
		explicit FPasteWarnings(const UEdGraph& Graph)
			: GraphName(Graph.GetName())
		{
		}

		virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			(void)Verbosity;
			(void)Category;
			const FString Text(V);
			if (Text.Contains(TEXT("Cannot find object '"), ESearchCase::CaseSensitive) || Text.EndsWith(TEXT(" could not be read and is skipped"), ESearchCase::CaseSensitive)
				|| Text.EndsWith(UEdGraphPin::UnresolvedObjectReading, ESearchCase::CaseSensitive))
			{
				return;
			}
			UE_LOG(LogEditorFactories, Warning, TEXT("Paste into graph '%s': %s"), *GraphName, *Text);
		}

	private:
		FString GraphName;
	};

	/** A value the text gives an input, and whether it repeats the default the text's editor generated for the pin. */
	struct FGivenValue
	{
		FString Value;
		FEdGraphPinType Type;
		bool bRepeatsTextDefault = false;
	};

	/** The values the text gives the node's inputs, linked or not, by PinId. */
	TMap<FGuid, FGivenValue> GivenValues(const UEdGraphNode& Node)
	{
		TMap<FGuid, FGivenValue> Values;
		for (const UEdGraphPin* Pin : Node.Pins)
		{
			if (Pin && Pin->Direction == EGPD_Input && !Pin->DefaultValue.IsEmpty())
			{
				Values.Add(Pin->PinId, {Pin->DefaultValue, Pin->PinType, Pin->DefaultValue.Equals(Pin->AutogeneratedDefaultValue, ESearchCase::CaseSensitive)});
			}
		}
		return Values;
	}

	bool StartsNumber(const TCHAR* At)
	{
		return FChar::IsDigit(*At) || ((*At == TEXT('-') || *At == TEXT('.')) && (FChar::IsDigit(At[1]) || (At[1] == TEXT('.') && FChar::IsDigit(At[2]))));
	}

	/** Reads the number at At ("-1.5", "1.000000", "2e3") and moves At past it. */
	double ReadNumber(const TCHAR*& At)
	{
		const TCHAR* Start = At;
		At += *At == TEXT('-') ? 1 : 0;
		while (FChar::IsDigit(*At) || *At == TEXT('.'))
		{
			++At;
		}
		if ((*At == TEXT('e') || *At == TEXT('E')) && (FChar::IsDigit(At[1]) || ((At[1] == TEXT('-') || At[1] == TEXT('+')) && FChar::IsDigit(At[2]))))
		{
			At += 2;
			while (FChar::IsDigit(*At))
			{
				++At;
			}
		}
		return FCString::Atod(*FString((int32)(At - Start), Start));
	}

	/** Whether a value text says the type's zero: "false", "None", or numbers that are all 0, with or without member keys ("(X=0.0,Y=0.0)"). */
	bool SaysZero(const FString& Value)
	{
		if (Value.Equals(TEXT("false"), ESearchCase::IgnoreCase) || Value.Equals(TEXT("None"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		for (const TCHAR* At = *Value; *At;)
		{
			if (StartsNumber(At))
			{
				if (ReadNumber(At) != 0.0)
				{
					return false;
				}
			}
			else if (FChar::IsAlpha(*At))
			{
				while (FChar::IsAlnum(*At) || *At == TEXT('_'))
				{
					++At;
				}
				if (*At != TEXT('='))
				{
					return false;
				}
			}
			else
			{
				++At;
			}
		}
		return true;
	}

	/**
	 * Whether two value texts say the same: equal but for letter case, blanks and how their numbers
	 * are written ("1,1,1" and "1.000000, 1.000000, 1.000000"); an empty value is the type's zero.
	 */
	bool SaySameValue(const FString& A, const FString& B)
	{
		if (A.IsEmpty() || B.IsEmpty())
		{
			return SaysZero(A.IsEmpty() ? B : A);
		}
		const FString Left = A.Replace(TEXT(" "), TEXT(""));
		const FString Right = B.Replace(TEXT(" "), TEXT(""));
		const TCHAR* L = *Left;
		const TCHAR* R = *Right;
		while (*L && *R)
		{
			if (StartsNumber(L) && StartsNumber(R))
			{
				if (ReadNumber(L) != ReadNumber(R))
				{
					return false;
				}
				continue;
			}
			if (FChar::ToLower(*L) != FChar::ToLower(*R))
			{
				return false;
			}
			++L;
			++R;
		}
		return *L == *R;
	}

	/**
	 * The rebuild lets a value that repeated the default the text's editor generated follow the default
	 * here. Where the two defaults differ the text's value is still what the node held, so it stays.
	 */
	void KeepGivenDefaults(UEdGraphNode& Node, const TMap<FGuid, FGivenValue>& Given)
	{
		for (UEdGraphPin* Pin : Node.Pins)
		{
			const FGivenValue* Value = Pin && !Pin->bOrphanedPin ? Given.Find(Pin->PinId) : nullptr;
			if (Value && Value->bRepeatsTextDefault && Pin->PinType == Value->Type && !SaySameValue(Value->Value, Pin->DefaultValue))
			{
				Pin->DefaultValue = Value->Value;
			}
		}
	}

	/**
	 * A value the text gave that the rebuild still replaced (its pin took another type) is not the
	 * text's any more: said, so the paste's reply names it, for linked pins as for the others.
	 */
	void ReportValuesNotKept(const UEdGraphNode& Node, const TMap<FGuid, FGivenValue>& Given, FOutputDevice& Warn)
	{
		for (const UEdGraphPin* Pin : Node.Pins)
		{
			const FGivenValue* Value = Pin && !Pin->bOrphanedPin ? Given.Find(Pin->PinId) : nullptr;
			if (Value && !SaySameValue(Value->Value, Pin->DefaultValue))
			{
				Warn.Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its value \"%s\" is not kept; it is \"%s\", the default here"), *Node.GetName(), *Pin->PinName.ToString(), *Value->Value,
					*Pin->DefaultValue);
			}
		}
	}
}

namespace EdGraphUtilitiesPrivate
{
	/** The function a call node names as the text gave it, None for any other node. */
	FName NamedFunction(const UEdGraphNode& Node)
	{
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(&Node);
		return Call ? Call->FunctionReference.GetMemberName() : NAME_None;
	}

	/** The types the text gives the node's data pins, by PinId; a wildcard gives none to keep. */
	TMap<FGuid, FEdGraphPinType> WrittenTypes(const UEdGraphNode& Node)
	{
		TMap<FGuid, FEdGraphPinType> Types;
		for (const UEdGraphPin* Pin : Node.Pins)
		{
			if (Pin && !UEdGraphSchema_K2::IsMetaPin(*Pin) && Pin->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
			{
				Types.Add(Pin->PinId, Pin->PinType);
			}
		}
		return Types;
	}

	bool IsReal(FName Category)
	{
		return Category == UEdGraphSchema_K2::PC_Real || Category == UEdGraphSchema_K2::PC_Float || Category == UEdGraphSchema_K2::PC_Double;
	}

	/** Whether two types hold the same kind of value: a float and a double are one real, and references and constness aside. */
	bool SameKindOfValue(const FEdGraphPinType& A, const FEdGraphPinType& B)
	{
		const bool bSameCategory = A.PinCategory == B.PinCategory || (IsReal(A.PinCategory) && IsReal(B.PinCategory));
		return bSameCategory && A.PinSubCategoryObject == B.PinSubCategoryObject && A.ContainerType == B.ContainerType;
	}

	/** A pin the rebuild gave another kind of value than the text wrote (its signature changed since the copy) is said. */
	void ReportTypesNotKept(const UEdGraphNode& Node, const TMap<FGuid, FEdGraphPinType>& Written, FOutputDevice& Warn)
	{
		for (const UEdGraphPin* Pin : Node.Pins)
		{
			const FEdGraphPinType* Type = Pin && !Pin->bOrphanedPin ? Written.Find(Pin->PinId) : nullptr;
			if (Type && !SameKindOfValue(*Type, Pin->PinType))
			{
				Warn.Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its type %s is not kept; it is %s here"), *Node.GetName(), *Pin->PinName.ToString(),
					*UEdGraphSchema_K2::TypeToText(*Type).ToString(), *UEdGraphSchema_K2::TypeToText(Pin->PinType).ToString());
			}
		}
	}

	/** A call the rebuild pointed at another function (an operator at the one its pins' types call for) is said. */
	void ReportFunctionNotKept(const UEdGraphNode& Node, FName Written, FOutputDevice& Warn)
	{
		const FName Now = NamedFunction(Node);
		if (!Written.IsNone() && !Now.IsNone() && !Written.ToString().Equals(Now.ToString(), ESearchCase::CaseSensitive))
		{
			Warn.Logf(ELogVerbosity::Warning, TEXT("%s: it calls %s, the function the types of its pins call for; the text named %s"), *Node.GetName(), *Now.ToString(), *Written.ToString());
		}
	}
}

void FEdGraphUtilities::ImportNodesFromText(UEdGraph* DestinationGraph, const FString& TextToImport, TSet<UEdGraphNode*>& ImportedNodeSet)
{
	using namespace EdGraphUtilitiesPrivate;
	if (DestinationGraph == nullptr)
	{
		return;
	}
	const TArray<FString> Copies = AcceptKnownBlocks(TextToImport);
	if (Copies.IsEmpty())
	{
		return;
	}

	FObjectTextImportOptions Options;
	Options.bMakeUniqueNames = true;
	Options.bCallPostEditImport = true;
	Options.ExtraFlags = RF_Transactional;
	Options.PortFlags = PPF_Copy;
	FPasteWarnings Warnings(*DestinationGraph);
	Options.Warn = &Warnings;
	DestinationGraph->Modify();
	TArray<TArray<UEdGraphNode*>> NodesOfCopies;
	TArray<TMap<FString, UObject*>> NameMaps;
	TArray<UEdGraphNode*> NewNodes;
	++UEdGraphNode::DeferLinkResolutionDepth;
	for (const FString& Copy : Copies)
	{
		TArray<UObject*> TopLevel;
		FString Error;
		ObjectText::ImportObjects(Copy, DestinationGraph, Options, &TopLevel, &Error, &NameMaps.AddDefaulted_GetRef());
		TArray<UEdGraphNode*>& CopyNodes = NodesOfCopies.AddDefaulted_GetRef();
		for (UObject* Object : TopLevel)
		{
			if (UEdGraphNode* Node = Cast<UEdGraphNode>(Object))
			{
				CopyNodes.Add(Node);
			}
		}
		NewNodes.Append(CopyNodes);
	}
	--UEdGraphNode::DeferLinkResolutionDepth;
	// Links name nodes as the text did: the imported nodes are found under their names in the text.
	UEdGraphNode::SettleLinksAfterPaste(NodesOfCopies, NameMaps, &Warnings);
	RemoveNodesThatCannotBePasted(DestinationGraph, NewNodes);

	// The engine's per-node paste steps: join the graph, PostPasteNode, then a rebuild so the pins
	// follow the current signatures. GUIDs stay as the text has them; an editor paste renews them.
	for (UEdGraphNode* Node : NewNodes)
	{
		DestinationGraph->AddNode(Node, false, false);
		Node->PostPasteNode();
	}
	for (UEdGraphNode* Node : NewNodes)
	{
		const TMap<FGuid, FGivenValue> Given = GivenValues(*Node);
		const FName WrittenFunction = NamedFunction(*Node);
		const TMap<FGuid, FEdGraphPinType> Types = WrittenTypes(*Node);
		Node->ReconstructNode();
		KeepGivenDefaults(*Node, Given);
		ReportValuesNotKept(*Node, Given, Warnings);
		ReportTypesNotKept(*Node, Types, Warnings);
		ReportFunctionNotKept(*Node, WrittenFunction, Warnings);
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
	bool bAnyKnown = false;
	WalkTopLevelBlocks(TextToImport, [](const FString&) { return false; }, [](const FString&) {},
		[&bAnyKnown](const FString& BeginLine) { bAnyKnown = bAnyKnown || FindNodeClass(ClassOfBeginLine(BeginLine)) != nullptr; });
	return bAnyKnown;
}
