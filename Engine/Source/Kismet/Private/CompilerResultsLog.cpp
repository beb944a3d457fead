/*
 * Builds compiler log entries whose text can name graph nodes or pins through clickable tokens.
 * Add splits a message at each "@@", adds the literal text between them, and puts a token for the
 * next of at most two nodes in place of each marker. When annotation is on, it then stamps the
 * mentioned nodes with the finished text and counts errors and warnings. Error, Warning, Note and
 * PerformanceWarning only pick a severity for Add, and CountMessagesContaining and GetMessageNodes
 * read the stored entries back.
 */
#include "Kismet2/CompilerResultsLog.h"

#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphToken.h"
#include "Templates/Casts.h"

TSharedRef<IMessageToken> FEdGraphToken::Create(const UObject* InObject, const FCompilerResultsLog* Log, UEdGraphNode*& OutSourceNode)
{
	(void)Log;
	TSharedRef<FEdGraphToken> Token = MakeShared<FEdGraphToken>();
	Token->ObjectBeingReferenced = InObject;
	const UEdGraphNode* Node = Cast<UEdGraphNode>(InObject);
	OutSourceNode = const_cast<UEdGraphNode*>(Node);
	// The text is the node's list-view title, else the object's name, else "(null)".
	Token->CachedText = Node ? Node->GetNodeTitle(ENodeTitleType::ListView) : FText::FromString(InObject ? InObject->GetName() : FString(TEXT("(null)")));
	return Token;
}

TSharedRef<IMessageToken> FEdGraphToken::Create(const UEdGraphPin* InPin, const FCompilerResultsLog* Log, UEdGraphNode*& OutSourceNode)
{
	(void)Log;
	TSharedRef<FEdGraphToken> Token = MakeShared<FEdGraphToken>();
	Token->PinBeingReferenced = InPin;
	// A null pin gives a token with no object, no source node and "(null)" as its text.
	UEdGraphNode* Node = InPin ? InPin->GetOwningNodeUnchecked() : nullptr;
	Token->ObjectBeingReferenced = Node;
	OutSourceNode = Node;
	Token->CachedText = InPin ? FText::FromName(InPin->PinName) : FText::FromString(TEXT("(null)"));
	return Token;
}

TSharedRef<FTokenizedMessage> FCompilerResultsLog::Add(EMessageSeverity::Type Severity, const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	TSharedRef<FTokenizedMessage> Entry = FTokenizedMessage::Create(Severity);
	const FString Format(Message ? Message : TEXT(""));
	UEdGraphNode* const Nodes[] = {NodeA, NodeB};
	int32 NextNode = 0;
	int32 Cursor = 0;
	while (Cursor < Format.Len())
	{
		// For "@@ links to @@" (length 14), a marker is found at 0, so no literal is added and
		// NodeA's token follows. The cursor moves to 2, " links to " is added, a marker is found
		// at 12 and NodeB's token follows. The cursor reaches 14 and the loop ends.
		const int32 Token = Format.Find(TEXT("@@"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Cursor);
		const FString Literal = Token == INDEX_NONE ? Format.Mid(Cursor) : Format.Mid(Cursor, Token - Cursor);
		if (!Literal.IsEmpty())
		{
			Entry->AddText(FText::FromString(Literal));
		}
		if (Token == INDEX_NONE)
		{
			break;
		}
		// A third or later "@@" gets a token for a null node, shown as "(null)".
		UEdGraphNode* Node = NextNode < 2 ? Nodes[NextNode] : nullptr;
		++NextNode;
		UEdGraphNode* SourceNode = nullptr;
		Entry->AddToken(FEdGraphToken::Create(Node, this, SourceNode));
		Cursor = Token + 2;
	}
	// The text is taken after every token is added, so a node's ErrorMsg holds the whole message.
	const FString Text = Entry->ToText().ToString();
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node && bAnnotateMentionedNodes && Severity <= EMessageSeverity::Warning)
		{
			Node->bHasCompilerMessage = true;
			Node->ErrorType = (int32)Severity;
			Node->ErrorMsg = Text;
		}
	}
	// An error-level severity counts only as an error, never also as a warning.
	if (Severity <= EMessageSeverity::Error)
	{
		++NumErrors;
	}
	else if (Severity == EMessageSeverity::Warning)
	{
		++NumWarnings;
	}
	Messages.Add(Entry);
	return Entry;
}

TSharedRef<FTokenizedMessage> FCompilerResultsLog::Error(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	return Add(EMessageSeverity::Error, Message, NodeA, NodeB);
}

TSharedRef<FTokenizedMessage> FCompilerResultsLog::Warning(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	return Add(EMessageSeverity::Warning, Message, NodeA, NodeB);
}

TSharedRef<FTokenizedMessage> FCompilerResultsLog::Note(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	return Add(EMessageSeverity::Info, Message, NodeA, NodeB);
}

TSharedRef<FTokenizedMessage> FCompilerResultsLog::PerformanceWarning(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	return Add(EMessageSeverity::PerformanceWarning, Message, NodeA, NodeB);
}

int32 FCompilerResultsLog::CountMessagesContaining(const FString& Fragment, EMessageSeverity::Type Severity) const
{
	int32 Count = 0;
	for (const TSharedRef<FTokenizedMessage>& Message : Messages)
	{
		if (Message->GetSeverity() == Severity && Message->ToText().ToString().Contains(Fragment))
		{
			++Count;
		}
	}
	return Count;
}

TArray<const UEdGraphNode*> FCompilerResultsLog::GetMessageNodes(const FTokenizedMessage& Message)
{
	TArray<const UEdGraphNode*> Nodes;
	for (const TSharedRef<IMessageToken>& Token : Message.GetMessageTokens())
	{
		if (Token->GetType() == EMessageToken::EdGraph)
		{
			// A pin token yields its owning node, and a node named twice is listed twice.
			if (const UEdGraphNode* Node = Cast<UEdGraphNode>(StaticCastSharedRef<FEdGraphToken>(Token)->GetGraphObject()))
			{
				Nodes.Add(Node);
			}
		}
	}
	return Nodes;
}
