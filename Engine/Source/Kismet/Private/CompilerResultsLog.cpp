#include "Kismet2/CompilerResultsLog.h"

#include "EdGraph/EdGraphNode.h"

void FCompilerResultsLog::Add(EMessageSeverity::Type Severity, const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	FCompilerResultsMessage Entry;
	Entry.Severity = Severity;
	const FString Format(Message ? Message : TEXT(""));
	UEdGraphNode* const Nodes[] = {NodeA, NodeB};
	int32 NextNode = 0;
	int32 Cursor = 0;
	while (Cursor < Format.Len())
	{
		const int32 Token = Format.Find(TEXT("@@"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Cursor);
		if (Token == INDEX_NONE)
		{
			Entry.Text += Format.Mid(Cursor);
			break;
		}
		Entry.Text += Format.Mid(Cursor, Token - Cursor);
		UEdGraphNode* Node = NextNode < 2 ? Nodes[NextNode] : nullptr;
		++NextNode;
		Entry.Text += Node ? Node->GetNodeTitle(ENodeTitleType::ListView).ToString() : FString(TEXT("(null)"));
		Cursor = Token + 2;
	}
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node)
		{
			Entry.Nodes.Add(Node);
			if (bAnnotateMentionedNodes && Severity <= EMessageSeverity::Warning)
			{
				Node->bHasCompilerMessage = true;
				Node->ErrorType = (int32)Severity;
				Node->ErrorMsg = Entry.Text;
			}
		}
	}
	if (Severity <= EMessageSeverity::Error)
	{
		++NumErrors;
	}
	else if (Severity == EMessageSeverity::Warning)
	{
		++NumWarnings;
	}
	Messages.Add(MoveTemp(Entry));
}

void FCompilerResultsLog::Error(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	Add(EMessageSeverity::Error, Message, NodeA, NodeB);
}

void FCompilerResultsLog::Warning(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	Add(EMessageSeverity::Warning, Message, NodeA, NodeB);
}

void FCompilerResultsLog::Note(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	Add(EMessageSeverity::Info, Message, NodeA, NodeB);
}

void FCompilerResultsLog::PerformanceWarning(const TCHAR* Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	Add(EMessageSeverity::PerformanceWarning, Message, NodeA, NodeB);
}

int32 FCompilerResultsLog::CountMessagesContaining(const FString& Fragment, EMessageSeverity::Type Severity) const
{
	int32 Count = 0;
	for (const FCompilerResultsMessage& Message : Messages)
	{
		if (Message.Severity == Severity && Message.Text.Contains(Fragment))
		{
			++Count;
		}
	}
	return Count;
}
